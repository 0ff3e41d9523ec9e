// The web build's service worker: storywall starts and plays what it has fetched once without the network.
//
// The application (the page, its scripts, the wasm, the app manifest, its icons and the content index) is kept
// in a cache named by the build's version (scripts/web/site.py fills in VERSION and APP from the built files): a
// new build installs its own copy beside the old one and, once no page of the old build runs any more, removes
// the old copy whole, so a page never mixes the files of two builds. Content files are named by their hash:
// the one content cache keeps every file the page fetched (storywall.js keeps those of the first visit itself,
// before this worker controls the page), and loses those the new index no longer names.
var VERSION = "@VERSION@";
var APP = @APP_FILES@;
var APP_CACHE = "storywall-app-" + VERSION;
var CONTENT_CACHE = "storywall-content";
var HASHED = /\.[0-9a-f]{16}\.[A-Za-z0-9]+$/;

function scopeUrl(relative) {
  return new URL(relative, self.registration.scope).href;
}

self.addEventListener("install", function (event) {
  event.waitUntil(
    caches.open(APP_CACHE).then(function (cache) {
      // Revalidated with the server: the files of this build, not an older copy the browser kept.
      return cache.addAll(
        APP.map(function (u) {
          return new Request(scopeUrl(u), { cache: "no-cache" });
        })
      );
    })
  );
});

// The content the new index names, by address.
function indexedContent(cache) {
  return cache.match(scopeUrl("streaming/manifest.json")).then(function (r) {
    if (!r) return null;
    return r.json().then(function (manifest) {
      var keep = {};
      manifest.files.forEach(function (f) {
        if (f[2]) keep[scopeUrl("streaming/" + f[2].split("/").map(encodeURIComponent).join("/"))] = true;
      });
      return keep;
    });
  });
}

self.addEventListener("activate", function (event) {
  event.waitUntil(
    caches
      .keys()
      .then(function (names) {
        return Promise.all(
          names
            .filter(function (n) {
              return n.indexOf("storywall-app-") === 0 && n !== APP_CACHE;
            })
            .map(function (n) {
              return caches.delete(n);
            })
        );
      })
      .then(function () {
        return Promise.all([caches.open(APP_CACHE), caches.open(CONTENT_CACHE)]);
      })
      .then(function (both) {
        return indexedContent(both[0]).then(function (keep) {
          if (!keep) return;
          return both[1].keys().then(function (requests) {
            return Promise.all(
              requests
                .filter(function (r) {
                  return !keep[r.url];
                })
                .map(function (r) {
                  return both[1].delete(r);
                })
            );
          });
        });
      })
      .then(function () {
        // Takes the pages no worker controls yet (the first visit), which run this build's files only.
        return self.clients.claim();
      })
  );
});

// A content file the page asked for that neither the cache nor the network has: the page tells the child.
function unavailable() {
  return new Response("not fetched before, and no network\n", {
    status: 504,
    headers: { "Content-Type": "text/plain", "X-Storywall-Offline": "1" },
  });
}

self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET") return;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  var scope = new URL(self.registration.scope);
  var path = url.pathname.substring(scope.pathname.length);

  if (request.mode === "navigate" && (path === "" || path === "storywall.html")) {
    // The page, whatever its query (size, journey, test options), from this build's copy.
    event.respondWith(
      caches.open(APP_CACHE).then(function (cache) {
        return cache.match(scopeUrl("storywall.html")).then(function (hit) {
          return hit || fetch(request);
        });
      })
    );
    return;
  }
  if (APP.indexOf(path) >= 0) {
    event.respondWith(
      caches.open(APP_CACHE).then(function (cache) {
        return cache.match(scopeUrl(path)).then(function (hit) {
          return hit || fetch(request);
        });
      })
    );
    return;
  }
  if (path.indexOf("streaming/") === 0 && HASHED.test(path)) {
    event.respondWith(
      caches.open(CONTENT_CACHE).then(function (cache) {
        return cache.match(request.url).then(function (hit) {
          if (hit) return hit;
          return fetch(request).then(
            function (response) {
              if (response.ok) cache.put(request.url, response.clone());
              return response;
            },
            function () {
              return unavailable();
            }
          );
        });
      })
    );
  }
  // Anything else (a journey, a test report) goes to the network as it would without this worker.
});
