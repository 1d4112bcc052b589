// Test-only, for the unit tests built for the web (an emscripten library, linked into the test
// programs only): dup and dup2 as POSIX has them, so that the tests' capture of standard output
// (exception_fixture.cpp: dup(1), dup2(file, 1), dup2(saved, 1)) works under node.
//
// Emscripten's own dup opens the file's path again, which fails for the standard descriptors
// (they have none) and for an unlinked temporary file, and gives a descriptor with a position of
// its own. Here a duplicate is the same open file: it shares the node descriptor and the
// position, and the node descriptor is closed when the last of its descriptors is.
mergeInto(LibraryManager.library, {
  $web_share_stream__deps: ['$FS'],
  $web_share_stream: function (stream, fd) {
    if (!stream.web_shared) {
      var shared = { position: stream.position, count: 1 };
      Object.defineProperty(stream, 'position', {
        get: function () { return shared.position; },
        set: function (p) { shared.position = p; },
        configurable: true, enumerable: true,
      });
      stream.web_shared = shared;
    }
    var copy = Object.create(Object.getPrototypeOf(stream));
    Object.getOwnPropertyNames(stream).forEach(function (name) {
      Object.defineProperty(copy, name, Object.getOwnPropertyDescriptor(stream, name));
    });
    copy.fd = fd;
    stream.web_shared.count++;
    FS.streams[fd] = copy;
    return fd;
  },

  // Closes `stream`; its node descriptor only when no other descriptor shares it.
  $web_close_stream__deps: ['$FS'],
  $web_close_stream: function (stream) {
    if (stream.web_shared && --stream.web_shared.count > 0) {
      FS.closeStream(stream.fd);
      return;
    }
    FS.close(stream);
  },

  __syscall_dup__deps: ['$FS', '$web_share_stream'],
  __syscall_dup: function (fd) {
    var stream = FS.getStream(fd);
    if (!stream) return -{{{ cDefine('EBADF') }}};
    try {
      return web_share_stream(stream, FS.nextfd());
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },

  __syscall_dup3__deps: ['$FS', '$web_share_stream', '$web_close_stream'],
  __syscall_dup3: function (fd, suggestFD, flags) {
    var stream = FS.getStream(fd);
    if (!stream) return -{{{ cDefine('EBADF') }}};
    if (fd === suggestFD) return -{{{ cDefine('EINVAL') }}};
    var old = FS.getStream(suggestFD);
    if (old) web_close_stream(old);
    return web_share_stream(stream, suggestFD);
  },

  fd_close__deps: ['$FS', '$web_close_stream'],
  fd_close: function (fd) {
    var stream = FS.getStream(fd);
    if (!stream) return {{{ cDefine('EBADF') }}};
    try {
      web_close_stream(stream);
      return 0;
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },
});
