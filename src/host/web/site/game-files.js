// The player's files as the program's C:\, for the workers that run or inspect a set.
'use strict';

// The files under /game. Each folder is made from its parent's node, once (making each prefix
// by its path would look the path up from the root again for every folder: quadratic in depth).
function writeGameFiles(FS, files) {
  const folders = new Map([['', FS.mkdir('/game')]]);
  // The folder of `path`, made as needed from the deepest one made before.
  const folder = (path) => {
    let at = path.length;
    while (at > 0 && !folders.has(path.slice(0, at))) at = Math.max(path.lastIndexOf('/', at - 1), 0);
    let node = folders.get(path.slice(0, at));
    while (at < path.length) {
      let next = path.indexOf('/', at + 1);
      if (next < 0) next = path.length;
      const name = path.slice(at === 0 ? 0 : at + 1, next);
      try {
        node = FS.lookupNode(node, name);
      } catch {
        node = node.node_ops.mknod(node, name, 0o40777, 0);
      }
      if (!FS.isDir(node.mode)) throw new Error(path.slice(0, next) + ' is both a file and a folder');
      folders.set(path.slice(0, next), node);
      at = next;
    }
    return node;
  };
  for (const [path, bytes] of Object.entries(files)) {
    const cut = path.lastIndexOf('/');
    if (cut > 0) folder(path.slice(0, cut));
    if (folders.has(path)) throw new Error(path + ' is both a file and a folder');
    FS.writeFile('/game/' + path, bytes);
  }
}
