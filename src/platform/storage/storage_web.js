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
// /data: the persistent data folder, kept in IndexedDB one record per file. Every completed write (the
// application writes a temporary file and renames it over the old one) stores that file alone in one IndexedDB
// transaction: after a reload or a closed tab a file is there whole, as it was after its last completed save,
// or not at all; a tab never rewrites the files it did not write. Two tabs of the page tell each other of the
// files they store (a BroadcastChannel), so each reads the other's latest records: a read-list save merges
// with what the record holds (core/persisted_records.h), as two copies of the desktop application do. The
// folder's lock (storage.cpp's FileLock, flock on a desktop) is the browser's own across the tabs (Web Locks):
// a tab holds it until another asks for it and its own stores are done, and reads the folder again from
// IndexedDB when it gets it, so that a read-then-write under the lock starts from every tab's latest stored
// records even when the other tab's message has not come yet.
var storywallStorage = {
  base: "streaming/",
  fetched: 0,
  fetchedBytes: 0,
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

  // The data folder in IndexedDB: one record per file (its bytes and time), keyed by its path in /data.
  dbName: "storywall-data",
  storeName: "files",
  db: null,
  // Tabs of the same page tell each other of every file they stored, which the others take into their copy
  // of the folder: a save that reads a record before writing it (the read list's) reads the other tab's.
  channel: null,
  tab: Math.random().toString(36).slice(2) + Date.now().toString(36),
  // Test hook (the page's storeDelay=MS): every store starts MS ms late, as on a slow device.
  storeDelayMs: 0,

  // The folder's lock across the tabs. Without Web Locks (older browsers) a tab may always lock, as one copy
  // of the desktop application may when it is alone.
  lock: {
    supported: typeof navigator !== "undefined" && !!(navigator.locks && navigator.locks.request),
    held: false,
    asked: false,
    // Another tab asked for it; stores of this tab not done yet; when this tab got it, and how it lets go.
    wanted: false,
    pending: 0,
    since: 0,
    release: null,
    timer: null,
  },
  // A tab keeps the lock at least this long once it has it, so that the save that asked for it (tried again a
  // second later, core/read_list_saver.h) finds it still held.
  lockKeepMs: 2500,
  lockName: "storywall-data",
  // Called each time the lock becomes this tab's (the start waits for the first time).
  onLockHeld: null,

  // Whether the application may take the folder's lock now (FileLock::acquire, synchronously): this tab holds
  // the browser's. When it does not, it asks for it, and a later try finds it held.
  mayLock: function () {
    var l = storywallStorage.lock;
    if (!l.supported || l.held) return true;
    storywallStorage.askLock();
    return false;
  },

  askLock: function () {
    var l = storywallStorage.lock;
    if (!l.supported || l.asked || l.held) return;
    l.asked = true;
    if (storywallStorage.channel) storywallStorage.channel.postMessage({ from: storywallStorage.tab, wantsLock: true });
    navigator.locks
      .request(storywallStorage.lockName, function () {
        return new Promise(function (release) {
          l.release = release;
          // What the other tabs stored before they let go is in IndexedDB now; their messages may come later.
          storywallStorage.readAgain(function () {
            l.held = true;
            l.asked = false;
            l.since = performance.now();
            if (storywallStorage.onLockHeld) storywallStorage.onLockHeld();
            storywallStorage.letGoIfAsked();
          });
        });
      })
      .catch(function (e) {
        console.warn("storywall: the data folder's lock could not be had (" + e + "); saving without it");
        l.supported = false;
        l.asked = false;
      });
  },

  // Lets go of the lock when another tab asked for it, this tab's stores are done and it held it long enough.
  letGoIfAsked: function () {
    var l = storywallStorage.lock;
    if (!l.held || !l.wanted || l.pending > 0) return;
    var left = l.since + storywallStorage.lockKeepMs - performance.now();
    if (left > 0) {
      if (!l.timer)
        l.timer = setTimeout(function () {
          l.timer = null;
          storywallStorage.letGoIfAsked();
        }, left + 1);
      return;
    }
    l.held = false;
    l.wanted = false;
    var release = l.release;
    l.release = null;
    release();
  },

  // A completed write (a temporary file renamed over the file), a rename or a removal of a file of /data: that
  // file alone is stored, in one IndexedDB transaction made now, so that the saves of one tab are stored in the
  // order they happened and each file is whole after a reload or a closed tab (or absent, or as it was).
  changed: function (path) {
    if (path.indexOf("/data/") !== 0) return;
    var key = path.substring("/data/".length);
    var record = null;
    try {
      var st = FS.stat(path);
      if (FS.isFile(st.mode)) record = { contents: FS.readFile(path), mtime: st.mtime.getTime() };
    } catch (e) {
      // Removed (or renamed away): the stored file goes too.
    }
    var db = storywallStorage.db;
    if (!db) return;
    var n = ++storywallStorage.savesBegun;
    var l = storywallStorage.lock;
    // The lock waits for this store: another tab that gets it next reads what this one stored.
    l.pending++;
    var settled = false;
    var done = function () {
      if (settled) return;
      settled = true;
      l.pending--;
      storywallStorage.letGoIfAsked();
    };
    var store = function () {
      try {
        var tx = db.transaction(storywallStorage.storeName, "readwrite");
        var files = tx.objectStore(storywallStorage.storeName);
        if (record) files.put(record, key);
        else files.delete(key);
        tx.oncomplete = function () {
          storywallStorage.saves++;
          if (storywallStorage.channel)
            storywallStorage.channel.postMessage({ from: storywallStorage.tab, key: key, record: record });
          done();
        };
        tx.onabort = tx.onerror = function () {
          console.warn("storywall: " + key + " could not be saved in IndexedDB: " + (tx.error || "aborted"));
          done();
        };
      } catch (e) {
        console.warn("storywall: " + key + " could not be saved in IndexedDB: " + e);
        done();
      }
    };
    if (storywallStorage.storeDelayMs > 0) setTimeout(store, storywallStorage.storeDelayMs);
    else store();
    if (storywallStorage.onSaveBegun) storywallStorage.onSaveBegun(n);
  },

  // A file another tab stored: into this tab's copy of the folder (not stored again).
  foreign: function (message) {
    if (message && message.wantsLock && message.from !== storywallStorage.tab) {
      storywallStorage.lock.wanted = true;
      storywallStorage.letGoIfAsked();
      return;
    }
    if (!message || message.from === storywallStorage.tab || typeof message.key !== "string") return;
    if (message.key.indexOf("..") >= 0) return;
    var path = "/data/" + message.key;
    try {
      if (message.record) {
        // A message that comes late never takes back a newer copy (read again from IndexedDB meanwhile).
        var here = FS.analyzePath(path);
        if (here.exists && here.object && here.object.timestamp > message.record.mtime) return;
        var slash = path.lastIndexOf("/");
        if (slash > "/data".length) FS.mkdirTree(path.substring(0, slash));
        FS.writeFile(path, message.record.contents);
        FS.utime(path, message.record.mtime, message.record.mtime);
      } else if (FS.analyzePath(path).exists) {
        FS.unlink(path);
      }
      storywallStorage.foreignFiles++;
    } catch (e) {
      console.warn("storywall: another tab's " + message.key + " could not be taken: " + e);
    }
  },
  foreignFiles: 0,

  // Opens the folder's database and reads every file into /data; done() in any case.
  loadData: function (done) {
    var fail = function (why) {
      console.warn("storywall: the data folder could not be read from IndexedDB (" + why + "); it starts empty");
      done();
    };
    if (typeof indexedDB === "undefined") return fail("no IndexedDB");
    var open = indexedDB.open(storywallStorage.dbName, 1);
    open.onupgradeneeded = function () {
      open.result.createObjectStore(storywallStorage.storeName);
    };
    open.onerror = function () {
      fail(open.error);
    };
    open.onsuccess = function () {
      var db = open.result;
      storywallStorage.db = db;
      // Another tab of a newer build wants the database: this one lets go (its next saves are skipped).
      db.onversionchange = function () {
        db.close();
        storywallStorage.db = null;
      };
      storywallStorage.readAll(function (count) {
        storywallStorage.foreignFiles = 0;
        storywallStorage.loaded = true;
        if (count > 0) return done();
        storywallStorage.migrate(done);
      }, fail);
    };
  },
  loaded: false,

  // Every stored file into /data (a newer copy here stays); done(count), or failed(why).
  readAll: function (done, failed) {
    try {
      var tx = storywallStorage.db.transaction(storywallStorage.storeName, "readonly");
      var cursor = tx.objectStore(storywallStorage.storeName).openCursor();
      var count = 0;
      cursor.onsuccess = function () {
        var c = cursor.result;
        if (!c) return;
        storywallStorage.foreign({ from: "", key: String(c.key), record: c.value });
        count++;
        c.continue();
      };
      tx.oncomplete = function () {
        done(count);
      };
      tx.onerror = function () {
        failed(tx.error);
      };
    } catch (e) {
      failed(e);
    }
  },

  // The folder read again once the lock is this tab's (after the first load, which reads it anyway).
  readAgain: function (then) {
    if (!storywallStorage.loaded) return storywallStorage.whenLoaded.push(then);
    // No IndexedDB: nothing is stored, nothing to read.
    if (!storywallStorage.db) return then();
    storywallStorage.readAll(
      function () {
        then();
      },
      function (why) {
        console.warn("storywall: the data folder could not be read again (" + why + ")");
        then();
      }
    );
  },
  whenLoaded: [],

  // The folder as an earlier build kept it (Emscripten's IDBFS: a database named after the mount point, one
  // FILE_DATA record per path), taken over once when the folder's own database is empty.
  migrate: function (done) {
    var old = "/data";
    var take = function () {
      var open = indexedDB.open(old);
      open.onupgradeneeded = function () {
        // Not there after all: nothing to take.
        open.transaction.abort();
      };
      open.onerror = function () {
        done();
      };
      open.onsuccess = function () {
        var db = open.result;
        if (!db.objectStoreNames.contains("FILE_DATA")) {
          db.close();
          return done();
        }
        var tx = db.transaction("FILE_DATA", "readonly");
        var cursor = tx.objectStore("FILE_DATA").openCursor();
        var taken = [];
        cursor.onsuccess = function () {
          var c = cursor.result;
          if (!c) return;
          var key = String(c.key);
          if (key.indexOf(old + "/") === 0 && c.value && c.value.contents && FS.isFile(c.value.mode)) {
            var rel = key.substring(old.length + 1);
            storywallStorage.foreign({ from: "", key: rel, record: {
              contents: c.value.contents, mtime: new Date(c.value.timestamp).getTime() } });
            taken.push(rel);
          }
          c.continue();
        };
        tx.oncomplete = function () {
          db.close();
          storywallStorage.foreignFiles = 0;
          // Stored in the folder's own database, file by file.
          taken.forEach(function (rel) {
            storywallStorage.changed("/data/" + rel);
          });
          if (taken.length) console.log("storywall: " + taken.length + " files taken from the earlier data folder");
          done();
        };
        tx.onerror = function () {
          done();
        };
      };
    };
    if (indexedDB.databases) {
      indexedDB.databases().then(function (list) {
        if (list.some(function (d) { return d.name === old; })) take();
        else done();
      }, done);
    } else {
      take();
    }
  },
};

Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  addRunDependency("storywall-data");
  FS.mkdir("/data");
  if (typeof BroadcastChannel !== "undefined") {
    storywallStorage.channel = new BroadcastChannel("storywall-data");
    storywallStorage.channel.onmessage = function (e) {
      storywallStorage.foreign(e.data);
    };
  }
  // The application starts once the folder is read and the lock is this tab's, or after a while without it
  // (another tab keeps it a little longer): its first save then asks again.
  var waits = 2;
  var ready = function () {
    if (--waits === 0) removeRunDependency("storywall-data");
  };
  storywallStorage.loadData(function () {
    storywallStorage.loaded = true;
    if (storywallStorage.onDataLoaded) storywallStorage.onDataLoaded();
    var waiting = storywallStorage.whenLoaded.splice(0);
    waiting.forEach(function (then) {
      then();
    });
    ready();
  });
  if (storywallStorage.lock.supported) {
    var waited = false;
    var lockReady = function () {
      if (waited) return;
      waited = true;
      ready();
    };
    storywallStorage.onLockHeld = lockReady;
    storywallStorage.askLock();
    setTimeout(lockReady, 4000);
  } else {
    ready();
  }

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
