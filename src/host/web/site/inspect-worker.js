// Inspections of one set: loads zolk.js, writes the files under /game and asks the compiled C++
// (web_inspect.cpp, the code of zolktool inspect --json) for its JSON, then for the screens its
// images are drawn into, its animations' pacing and GIFs, its song as MIDI and played, its speech
// decoded, and either as WAV, as the page asks for them.
'use strict';
importScripts('game-files.js', 'zolk.js');

let ready = null;
const last = { song: null, speech: null };  // the path of the song and the speech last played

onmessage = (message) => {
  const request = message.data;
  if (request.type === 'screen') {
    ready.then((Module) => {
      const at = Module.ccall('zolk_web_inspect_screen', 'number', ['string', 'number'], [request.path, request.index]);
      if (!at) return postMessage({ id: request.id, screen: null });
      const screen = Module.HEAPU8.slice(at, at + 64000 + 768);
      postMessage({ id: request.id, screen: screen.buffer }, [screen.buffer]);
    });
    return;
  }
  if (request.type === 'pacing') {
    ready.then((Module) => postMessage({ id: request.id,
      pacing: JSON.parse(Module.ccall('zolk_web_inspect_pacing', 'string', ['string'], [request.path])) }));
    return;
  }
  if (request.type === 'midi' || request.type === 'gif') {
    ready.then((Module) => {
      const size = Module._malloc(4);
      const at = Module.ccall('zolk_web_inspect_' + request.type, 'number', ['string', 'number'], [request.path, size]);
      const n = Module.HEAP32[size >> 2];
      Module._free(size);
      if (!at) return postMessage({ id: request.id, bytes: null });
      const bytes = Module.HEAPU8.slice(at, at + n);
      postMessage({ id: request.id, bytes: bytes.buffer }, [bytes.buffer]);
    });
    return;
  }
  // The song played through the FM core, the speech decoded: their samples copied out of the
  // heap; a WAV file of either, played or decoded again when another item came between.
  const sound = (Module, kind, path, rate) => {
    const json = kind === 'song'
      ? Module.ccall('zolk_web_inspect_song', 'string', ['string', 'number'], [path, rate])
      : Module.ccall('zolk_web_inspect_speech', 'string', ['string'], [path]);
    const info = JSON.parse(json);
    if (info.error) throw new Error(info.error);
    last[kind] = path;
    const channels = kind === 'song' ? 2 : 1;
    info.samples = new Int16Array(Module.HEAPU8.buffer.slice(info.at, info.at + 2 * channels * info.frames));
    return info;
  };
  if (request.type === 'song' || request.type === 'speech') {
    ready.then((Module) => {
      try {
        const info = sound(Module, request.type, request.path, request.rate);
        postMessage({ id: request.id, info }, [info.samples.buffer]);
      } catch (e) {
        postMessage({ id: request.id, error: String(e && e.message || e) });
      }
    });
    return;
  }
  if (request.type === 'wav') {
    ready.then((Module) => {
      try {
        if (last[request.kind] !== request.path) sound(Module, request.kind, request.path, request.rate);
        const size = Module._malloc(4);
        const at = Module.ccall('zolk_web_inspect_wav', 'number', ['number', 'number'], [request.kind === 'song' ? 0 : 1, size]);
        const n = Module.HEAP32[size >> 2];
        Module._free(size);
        const wav = Module.HEAPU8.slice(at, at + n);
        postMessage({ id: request.id, wav: wav.buffer }, [wav.buffer]);
      } catch (e) {
        postMessage({ id: request.id, error: String(e && e.message || e) });
      }
    });
    return;
  }
  const quiet = () => {};
  const module = request.module;
  ready = createZolk({
    noInitialRun: true,
    page: {},  // no run: the run's calls are never made
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
                                                    (e) => postMessage({ id: request.id, error: String(e && e.message || e) }));
      return {};
    },
    print: quiet,
    printErr: quiet,
  });
  ready.then((Module) => {
    try {
      writeGameFiles(Module.FS, request.files);
      postMessage({ id: request.id, json: Module.ccall('zolk_web_inspect', 'string', ['string'], [request.arg || '']) });
    } catch (e) {
      postMessage({ id: request.id, error: String(e && e.message || e) });
    }
  }, (e) => postMessage({ id: request.id, error: String(e && e.message || e) }));
};
