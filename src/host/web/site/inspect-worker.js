// One inspection: loads zolk.js, writes the files under /game and asks the compiled C++
// (web_inspect.cpp, the code of zolktool inspect --json) for its JSON.
'use strict';
importScripts('zolk.js');

onmessage = (message) => {
  const { files, arg } = message.data;
  const quiet = () => {};
  createZolk({
    noInitialRun: true,
    page: {},  // no run: the run's calls are never made
    print: quiet,
    printErr: quiet,
  }).then((Module) => {
    try {
      Module.FS.mkdir('/game');
      for (const [path, bytes] of Object.entries(files)) {
        const at = '/game/' + path;
        Module.FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
        Module.FS.writeFile(at, bytes);
      }
      postMessage({ json: Module.ccall('zolk_web_inspect', 'string', ['string'], [arg || '']) });
    } catch (e) {
      postMessage({ error: String(e && e.message || e) });
    }
  }, (e) => postMessage({ error: String(e && e.message || e) }));
};
