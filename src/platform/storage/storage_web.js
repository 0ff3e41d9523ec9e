// The web build's folders, set up before main() runs.
//
// /streaming: the content pack, served beside the page. Its index (streaming/manifest.json: every file with
// its size and the address it is served at, a name holding its hash; and the files each page opens) is fetched
// at start. The home screen's first files are fetched, side by side, before the application starts; then the
// next pages' files one page after the other in the background. A file the application opens before its bytes
// have come is fetched there and then (synchronously, as the application's reads are), so every read sees the
// whole file whichever way it came. Every file fetched is kept in the page's content cache, which the service
// worker (sw.js) answers from without the network; a file that cannot be had (no network, never fetched) is a
// read error for the application and a notice on the page (storywallPage.contentMissing).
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
  savesBegun: 0,
  // Test hooks of the page: a save of the data folder has begun (its number); the folder was read at start.
  onSaveBegun: null,
  onDataLoaded: null,
  // Every content fetch: [path, ms since the page started, ms it took, "ahead" or "on demand"].
  trace: [],

  // The pack's files by path; what an opened file brings (the manifest's "follow"); fetches at once.
  nodes: {},
  follow: {},
  backgroundLimit: 4,
  firstLimit: 6,

  // The address of a pack file: its hashed name from the index (the path itself for an index without one).
  url: function (relative) {
    var node = storywallStorage.nodes[relative];
    var served = (node && node.packUrl) || relative;
    return storywallStorage.base + served.split("/").map(encodeURIComponent).join("/");
  },

  // The cache the service worker answers content from (sw.js reads the same name). Once the worker controls the
  // page it keeps what passes through it; before that (the first visit) the page keeps what it fetched.
  contentCache: "storywall-content",
  keep: function (relative, bytes) {
    if (typeof caches === "undefined" || !storywallStorage.nodes[relative]) return;
    if (navigator.serviceWorker && navigator.serviceWorker.controller) return;
    var url = new URL(storywallStorage.url(relative), location.href).href;
    caches
      .open(storywallStorage.contentCache)
      .then(function (cache) {
        return cache.put(url, new Response(bytes, { headers: { "Content-Length": String(bytes.length) } }));
      })
      .catch(function (e) {
        console.warn("storywall: " + relative + " not kept for offline use (" + e + ")");
      });
  },

  // A file the application needs and cannot have: a read error, and the page says so once.
  missing: function (relative, why) {
    console.warn("storywall: " + relative + " could not be fetched (" + why + ")");
    if (typeof storywallPage !== "undefined" && storywallPage.contentMissing) storywallPage.contentMissing(relative);
    return new FS.ErrnoError(29);
  },

  // Synchronous, as the application's reads are; the text decoding of "x-user-defined" keeps every byte.
  fetchBytes: function (relative) {
    var t0 = performance.now();
    var xhr = new XMLHttpRequest();
    xhr.open("GET", storywallStorage.url(relative), false);
    xhr.overrideMimeType("text/plain; charset=x-user-defined");
    try {
      xhr.send(null);
    } catch (e) {
      // No network and no service worker to answer.
      throw storywallStorage.missing(relative, e);
    }
    if (xhr.status < 200 || xhr.status >= 300) throw storywallStorage.missing(relative, "HTTP " + xhr.status);
    var text = xhr.responseText;
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    storywallStorage.fetched++;
    storywallStorage.fetchedBytes += bytes.length;
    storywallStorage.trace.push([relative, Math.round(t0), Math.round(performance.now() - t0), "on demand"]);
    storywallStorage.keep(relative, bytes);
    return bytes;
  },

  // Fetches a file's bytes ahead of its first read; done() runs when it is in (or failed: the read will try).
  fetchAhead: function (node, done) {
    var t0 = performance.now();
    fetch(storywallStorage.url(node.packPath))
      .then(function (r) {
        if (!r.ok) throw new Error("HTTP " + r.status);
        return r.arrayBuffer();
      })
      .then(function (buffer) {
        var bytes = new Uint8Array(buffer);
        // A read that came first fetched it itself; its bytes stay.
        if (node.contents) return;
        if (bytes.length !== node.packSize) throw new Error(bytes.length + " bytes, the index says " + node.packSize);
        node.contents = bytes;
        storywallStorage.fetched++;
        storywallStorage.fetchedBytes += bytes.length;
        storywallStorage.trace.push([node.packPath, Math.round(t0), Math.round(performance.now() - t0), "ahead"]);
        storywallStorage.keep(node.packPath, bytes);
      })
      .catch(function (e) {
        console.warn("storywall: " + node.packPath + " could not be fetched ahead (" + e + "); fetched when opened");
      })
      .finally(done);
  },

  // Fetches PATHS ahead, LIMIT at a time; then() when all are in. Files already read are skipped.
  fetchAll: function (paths, limit, then) {
    var nodes = paths
      .map(function (p) {
        return storywallStorage.nodes[p];
      })
      .filter(function (n) {
        return n && !n.contents && !n.ahead;
      });
    var next = 0;
    var running = 0;
    var pump = function () {
      while (running < limit && next < nodes.length) {
        var node = nodes[next++];
        if (node.contents) continue;
        node.ahead = true;
        running++;
        storywallStorage.fetchAhead(node, function () {
          running--;
          pump();
        });
      }
      if (running === 0 && next >= nodes.length && then) {
        var t = then;
        then = null;
        t();
      }
    };
    pump();
  },

  // The pages' groups in the background, one after the other, a few files at a time; a file opened meanwhile
  // may bring others first (the found character's animation).
  background: function (groups) {
    var i = 0;
    var nextGroup = function () {
      if (i >= groups.length) return;
      storywallStorage.fetchAll(groups[i++].files, storywallStorage.backgroundLimit, nextGroup);
    };
    nextGroup();
  },

  opened: function (path) {
    var more = storywallStorage.follow[path];
    if (!more) return;
    delete storywallStorage.follow[path];
    // After the read that brought it, outside the file system call.
    setTimeout(function () {
      storywallStorage.fetchAll(more, storywallStorage.backgroundLimit, null);
    }, 0);
  },

  lazyFile: function (path, size, served) {
    var slash = path.lastIndexOf("/");
    var dir = "/streaming" + (slash > 0 ? "/" + path.substring(0, slash) : "");
    FS.mkdirTree(dir);
    var node = FS.createFile(dir, path.substring(slash + 1), {}, true, false);
    node.contents = null;
    node.packSize = size;
    node.packPath = path;
    node.packUrl = served;
    Object.defineProperties(node, {
      usedBytes: {
        get: function () {
          return this.contents ? this.contents.length : this.packSize;
        },
      },
    });
    storywallStorage.nodes[path] = node;
    var load = function () {
      if (!node.contents) node.contents = storywallStorage.fetchBytes(node.packPath);
      if (!node.seen) {
        node.seen = true;
        storywallStorage.opened(node.packPath);
      }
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
    storywallStorage.savesBegun++;
    FS.syncfs(false, function (err) {
      storywallStorage.saving = false;
      storywallStorage.saves++;
      if (err) console.warn("storywall: the data folder could not be saved in IndexedDB: " + err);
      if (storywallStorage.again) {
        storywallStorage.again = false;
        storywallStorage.changed("/data/");
      }
    });
    if (storywallStorage.onSaveBegun) storywallStorage.onSaveBegun(storywallStorage.savesBegun);
  },
};

Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  addRunDependency("storywall-data");
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  FS.syncfs(true, function (err) {
    if (err) console.warn("storywall: the data folder could not be read from IndexedDB: " + err);
    if (storywallStorage.onDataLoaded) storywallStorage.onDataLoaded();
    removeRunDependency("storywall-data");
  });

  addRunDependency("storywall-pack");
  var started = false;
  var start = function () {
    if (started) return;
    started = true;
    removeRunDependency("storywall-pack");
  };
  FS.mkdir("/streaming");
  fetch(storywallStorage.base + "manifest.json")
    .then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.json();
    })
    .then(function (manifest) {
      manifest.files.forEach(function (f) {
        storywallStorage.lazyFile(f[0], f[1], f[2]);
      });
      storywallStorage.follow = manifest.follow || {};
      var pages = manifest.pages || [];
      // The application starts once the first group is in (or could not be fetched: then read on demand).
      storywallStorage.fetchAll(pages.length ? pages[0].files : [], storywallStorage.firstLimit, function () {
        start();
        storywallStorage.background(pages.slice(1));
      });
    })
    .catch(function (e) {
      console.error("storywall: no content pack index at " + storywallStorage.base + "manifest.json: " + e);
      start();
    });
});
