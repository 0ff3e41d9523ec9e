/*
 * Wraps an mpg123 decoder so that MP3 data from memory or a file reads as interleaved 16-bit
 * frames. openMemory and openFile each fill an Io and pass it to open, which plugs ioRead and
 * ioSeek into mpg123 and fixes the output format to the first frame's. From then on measure, read
 * and seek move the same decoder position. Opening reports failure through the error string; a
 * failure while reading is kept in damaged_ and error_.
 */
#include "platform/audio/mp3_stream.h"

#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/storage/storage.h"

namespace sw::audio::detail {

// Where mpg123 reads from: a shared block of memory or an open file.
struct Mp3Stream::Io {
  // Either bytes or file is set. The share in bytes keeps the block alive as long as the stream.
  std::shared_ptr<const std::string> bytes;
  std::FILE* file = nullptr;
  int64_t size = 0;
  // The one read position; ioSeek changes only this, and the file's own offset is set from it
  // before each read.
  int64_t pos = 0;
  ~Io() {
    if (file) std::fclose(file);
  }
};

namespace {

mpg123_handle* asHandle(void* h) { return static_cast<mpg123_handle*>(h); }

mpg123_ssize_t ioRead(void* handle, void* buffer, size_t bytes) {
  auto* io = static_cast<Mp3Stream::Io*>(handle);
  if (io->pos >= io->size) return 0;
  size_t n = size_t(std::min<int64_t>(int64_t(bytes), io->size - io->pos));
  if (io->bytes) {
    std::memcpy(buffer, io->bytes->data() + io->pos, n);
  } else {
    if (std::fseek(io->file, long(io->pos), SEEK_SET) != 0) return -1;
    n = std::fread(buffer, 1, n, io->file);
    // Bytes read before a failure are still delivered; only an empty read with an error counts as
    // failed.
    if (n == 0 && std::ferror(io->file)) return -1;
  }
  io->pos += int64_t(n);
  return mpg123_ssize_t(n);
}

off_t ioSeek(void* handle, off_t offset, int whence) {
  auto* io = static_cast<Mp3Stream::Io*>(handle);
  int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? io->pos + offset : io->size + offset;
  if (to < 0 || to > io->size) return -1;
  io->pos = to;
  return off_t(to);
}

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

std::unique_ptr<Mp3Stream> Mp3Stream::openMemory(std::shared_ptr<const std::string> bytes,
                                                 std::string& error) {
  auto io = std::make_unique<Io>();
  io->size = bytes ? int64_t(bytes->size()) : 0;
  io->bytes = std::move(bytes);
  if (io->size == 0) {
    error = "no data";
    return nullptr;
  }
  return open(std::move(io), error);
}

std::unique_ptr<Mp3Stream> Mp3Stream::openFile(const std::string& path, std::string& error) {
  if (!storage::isRegularFile(path)) {
    error = "not a regular file";
    return nullptr;
  }
  auto io = std::make_unique<Io>();
  io->file = std::fopen(path.c_str(), "rb");
  if (!io->file) {
    error = "cannot open the file";
    return nullptr;
  }
  if (std::fseek(io->file, 0, SEEK_END) == 0) io->size = std::ftell(io->file);
  // Also catches a failed fseek, which leaves size at 0, and a failed ftell, which gives -1.
  if (io->size <= 0) {
    error = "empty file";
    return nullptr;
  }
  return open(std::move(io), error);
}

std::unique_ptr<Mp3Stream> Mp3Stream::open(std::unique_ptr<Io> io, std::string& error) {
  initLibrary();
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) {
    error = mpg123_plain_strerror(err);
    return nullptr;
  }
  std::unique_ptr<Mp3Stream> s(new Mp3Stream());
  // From here the stream owns mh, so an early return closes and deletes it through the destructor.
  s->handle_ = mh;
  // Gapless decoding trims encoder padding where the stream states it, which changes the frame
  // count that measure gives.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // After a seek, decode enough earlier frames that the bit reservoir of low bit rates is filled again,
  // so a seeked stream gives the very samples of a decode from the start.
  mpg123_param(mh, MPG123_PREFRAMES, 8, 0);
  // Any rate, mono or stereo, always 16-bit: the format is then fixed to the first frame's.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  // The stream owns the reader state and frees it after mpg123 has closed.
  s->io_ = std::move(io);
  // The callbacks must be in place before the handle is opened, since mpg123 reads its input
  // through them.
  if (mpg123_replace_reader_handle(mh, ioRead, ioSeek, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, s->io_.get()) != MPG123_OK) {
    error = mpg123_strerror(mh);
    return nullptr;
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0) {
    error = "no MPEG audio frame found";
    return nullptr;
  }
  // Later frames of another layout are converted to this one (mono doubled, stereo mixed down).
  mpg123_format_none(mh);
  mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
  s->sampleRate_ = int(rate);
  s->channels_ = channels;
  return s;
}

Mp3Stream::~Mp3Stream() {
  if (handle_) {
    mpg123_close(asHandle(handle_));
    mpg123_delete(asHandle(handle_));
  }
}

// Scans the whole stream for an exact length in frames, then rewinds to frame 0, so a caller loses
// its place.
int64_t Mp3Stream::measure() {
  auto* mh = asHandle(handle_);
  if (mpg123_scan(mh) != MPG123_OK) return -1;
  off_t frames = mpg123_length(mh);
  if (mpg123_seek(mh, 0, SEEK_SET) < 0) return -1;
  return frames < 0 ? -1 : int64_t(frames);
}

int Mp3Stream::read(int16_t* out, int frames) {
  if (damaged_ || frames <= 0) return 0;
  auto* mh = asHandle(handle_);
  size_t want = size_t(frames) * size_t(channels_) * sizeof(int16_t);
  size_t got = 0;
  while (got < want) {
    size_t done = 0;
    int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(out) + got, want - got, &done);
    // Counted before rc is looked at, as bytes can come along with an end or error code.
    got += done;
    if (rc == MPG123_DONE) break;
    // Only a notice of the output format, not the end of the data.
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK) {
      damaged_ = true;
      error_ = mpg123_strerror(mh);
      break;
    }
    // No progress without an error would otherwise loop forever.
    if (done == 0) break;
  }
  return int(got / (size_t(channels_) * sizeof(int16_t)));
}

bool Mp3Stream::seek(int64_t frame) {
  // Damage at one place need not stop reading elsewhere, so a seek lets read try again.
  damaged_ = false;
  return mpg123_seek(asHandle(handle_), off_t(frame), SEEK_SET) >= 0;
}

int64_t Mp3Stream::inputSize() const { return io_ ? io_->size : 0; }

}  // namespace sw::audio::detail
