// The frames of a sequence encoded and written by a small pool of threads while the next frames render. Files
// are renamed onto their names in frame order, so what lies under final names is always the first frames whole.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ImageIO.h"
#include "MemoryRoom.h"
#include "World.h"

namespace skarveltool {

// A sequence's encoders, never more than its frames: for PNG one per thread of the render, at most 16, so that
// single-threaded compression keeps up, but at most 8 for frames compressed in pieces on a pool of their own, where
// more only held more worlds; for PAM, a copy bound by memory, at most 4, which keep up with the render while more
// only add worlds. One frame more is in flight, the one rendering; a single frame has one world and one encoder.
int EncodersFor(int renderThreads, long frames, ImageFormat format, bool inPieces = false);
int FramesInFlight(int renderThreads, long frames, ImageFormat format, bool inPieces = false);

class SequenceWriter {
 public:
  // Called on the caller's thread for each frame renamed onto its name, in frame order.
  using Written = std::function<void(long frame, const std::string& path, const std::string& note)>;

  // At most framesInFlight worlds exist: the one being rendered and those waiting for or in an encoder (fewer when
  // memory is short).
  SequenceWriter(int encoders, int framesInFlight, const WriteSettings& settings, Written written);
  SequenceWriter(const SequenceWriter&) = delete;
  SequenceWriter& operator=(const SequenceWriter&) = delete;
  // Waits for the encoders and removes every temporary file not renamed.
  ~SequenceWriter();

  // Starts making every world, in the background; NextWorld does it too when not told before. The frames in flight
  // are as many as fit in the memory available, each its world and the streamBytes its encoder holds beside it
  // until the file is written (a PNG's compressed stream): room as read before reserved bytes were allocated (the
  // input world), or as read now.
  void Prepare(A_long width, A_long height, bool deep, const std::optional<MemoryRoom>& room, uint64_t reserved,
               uint64_t streamBytes = 0);
  void Prepare(A_long width, A_long height, bool deep) { Prepare(width, height, deep, AvailableMemory(), 0); }
  // At most this many frames in flight (at least one), when told before Prepare.
  void LimitInFlight(int frames) { capacity_ = std::min(capacity_, static_cast<size_t>(std::max(frames, 1))); }
  // An empty world for the next frame, reused from frame to frame: a world is free again once its frame is
  // encoded, whether or not the frames before it are. While none is free it waits for an encoder, renaming the
  // frames finished at the front meanwhile. Throws the first failure of a frame before it.
  effecthost::World& NextWorld(A_long width, A_long height, bool deep);
  // Hands the world from NextWorld to an encoder, for path; note is passed on to Written.
  void Submit(long frame, const std::string& path, std::string note);
  // Renames the frames finished so far at the front; Finish waits for all of them. Both throw the first failure.
  void CommitReady();
  void Finish();

  long written() const { return written_; }

 private:
  // A world, made once its last band of rows is.
  struct Slot {
    std::optional<effecthost::World> world;
    std::exception_ptr error;
    std::atomic<size_t> bandsLeft{0};
    bool made = false;  // under mutex_
  };
  // Fills the next bands of the worlds' padding, the first world's first, until none is left.
  void MakeBands(A_long bandRows, size_t bandsPerWorld);
  // A frame handed over and not yet renamed; its world goes back to the free ones when it is encoded.
  struct Frame {
    Slot* slot = nullptr;
    long frame = 0;
    std::string path;
    std::string note;
    std::string temporary;
    std::exception_ptr error;
    bool done = false;
  };

  void Work();
  // Writes the frame's world to a temporary file and clears it, even after a failure, which is kept in the frame.
  void Encode(Frame& frame);
  // Renames the oldest frame in flight once it is done; false when it is not done and wait is false.
  bool CommitOldest(bool wait);
  // After a failure: no more encodes start, the running ones end, and their files go.
  void Abandon();

  const WriteSettings settings_;
  const Written onWritten_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> free_;                     // the encoders give worlds back: under mutex_
  std::deque<std::unique_ptr<Frame>> inFlight_;  // frame order
  std::deque<Frame*> queue_;                    // waiting for an encoder
  Slot* current_ = nullptr;                     // handed out by NextWorld, not yet submitted
  size_t capacity_;
  long written_ = 0;
  int running_ = 0;  // encodes under way

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::condition_variable made_;
  std::atomic<size_t> nextBand_{0};
  bool stopping_ = false;
  std::vector<std::thread> encoders_;
  std::vector<std::thread> makers_;  // each fills bands of rows of every world in turn
};

}  // namespace skarveltool
