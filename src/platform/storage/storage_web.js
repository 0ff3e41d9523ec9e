// The web build's folders, set up before main() runs.
//
// /streaming: the content pack, served beside the page. Its index (streaming/manifest.json: every file with
// its size) is fetched at start; a file's bytes are fetched the first time the application opens it, so a page
// loads what it needs when it opens it, and nothing else.
//
// /data: the persistent data folder, kept in IndexedDB. Every completed write (the application writes a
// temporary file and renames it over the old one) saves the folder in one IndexedDB transaction: after a
// reload or a closed tab a file is there whole, as it was after its last completed save, or not at all.
var storywallStorage = {
  base: "streaming/",
  fetched: 0,
  fetchedBytes: 0,
  saving: false,
  again: false,
  saves: 0,

  // Synchronous, as the application's reads are; the text decoding of "x-user-defined" keeps every byte.
  fetchBytes: function (relative) {
    var xhr = new XMLHttpRequest();
    xhr.open("GET", storywallStorage.base + relative.split("/").map(encodeURIComponent).join("/"), false);
    xhr.overrideMimeType("text/plain; charset=x-user-defined");
    xhr.send(null);
    if (xhr.status < 200 || xhr.status >= 300) throw new FS.ErrnoError(29);
    var text = xhr.responseText;
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    storywallStorage.fetched++;
    storywallStorage.fetchedBytes += bytes.length;
    return bytes;
  },

  lazyFile: function (path, size) {
    var slash = path.lastIndexOf("/");
    var dir = "/streaming" + (slash > 0 ? "/" + path.substring(0, slash) : "");
    FS.mkdirTree(dir);
    var node = FS.createFile(dir, path.substring(slash + 1), {}, true, false);
    node.contents = null;
    node.packSize = size;
    node.packPath = path;
    Object.defineProperties(node, {
      usedBytes: {
        get: function () {
          return this.contents ? this.contents.length : this.packSize;
        },
      },
    });
    var load = function () {
      if (!node.contents) node.contents = storywallStorage.fetchBytes(node.packPath);
    };
    var ops = {};
    Object.keys(node.stream_ops).forEach(function (key) {
      var fn = node.stream_ops[key];
      ops[key] = function () {
        load();
        return fn.apply(null, arguments);
      };
    });
    ops.read = function (stream, buffer, offset, length, position) {
      load();
      var contents = node.contents;
      if (position >= contents.length) return 0;
      var n = Math.min(contents.length - position, length);
      buffer.set(contents.subarray(position, position + n), offset);
      return n;
    };
    node.stream_ops = ops;
  },

  changed: function (path) {
    if (path.indexOf("/data/") !== 0) return;
    if (storywallStorage.saving) {
      storywallStorage.again = true;
      return;
    }
    storywallStorage.saving = true;
    FS.syncfs(false, function (err) {
      storywallStorage.saving = false;
      storywallStorage.saves++;
      if (err) console.warn("storywall: the data folder could not be saved in IndexedDB: " + err);
      if (storywallStorage.again) {
        storywallStorage.again = false;
        storywallStorage.changed("/data/");
      }
    });
  },
};

Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  addRunDependency("storywall-data");
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  FS.syncfs(true, function (err) {
    if (err) console.warn("storywall: the data folder could not be read from IndexedDB: " + err);
    removeRunDependency("storywall-data");
  });

  addRunDependency("storywall-pack");
  FS.mkdir("/streaming");
  fetch(storywallStorage.base + "manifest.json")
    .then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.json();
    })
    .then(function (manifest) {
      manifest.files.forEach(function (f) {
        storywallStorage.lazyFile(f[0], f[1]);
      });
    })
    .catch(function (e) {
      console.error("storywall: no content pack index at " + storywallStorage.base + "manifest.json: " + e);
    })
    .finally(function () {
      removeRunDependency("storywall-pack");
    });
});
