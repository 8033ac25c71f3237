// Inspections of one set: loads zolk.js, writes the files under /game and asks the compiled C++
// (web_inspect.cpp, the code of zolktool inspect --json) for its JSON, then for the screens its
// images are drawn into and its song as MIDI, as the page asks for them.
'use strict';
importScripts('game-files.js', 'zolk.js');

let ready = null;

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
  if (request.type === 'midi') {
    ready.then((Module) => {
      const size = Module._malloc(4);
      const at = Module.ccall('zolk_web_inspect_midi', 'number', ['string', 'number'], [request.path, size]);
      const n = Module.HEAP32[size >> 2];
      Module._free(size);
      if (!at) return postMessage({ id: request.id, midi: null });
      const midi = Module.HEAPU8.slice(at, at + n);
      postMessage({ id: request.id, midi: midi.buffer }, [midi.buffer]);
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
