#include "SequenceWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "ImageOutput.h"
#include "TemporaryFiles.h"
#include "ToolError.h"

namespace skarveltool {

namespace {

// As a host hands over: every pixel empty, the padding as the world was made (a PNG is filtered over both).
void Clear(effecthost::World& world) {
  const size_t rowBytes = static_cast<size_t>(world.width()) * static_cast<size_t>(world.pixelBytes());
  const size_t padBytes = static_cast<size_t>(world.world().rowbytes) - rowBytes;
  for (A_long y = 0; y < world.height(); ++y) {
    auto* row = reinterpret_cast<unsigned char*>(world.Row8(y));
    std::memset(row, 0, rowBytes);
    std::memset(row + rowBytes, effecthost::World::kPadByte, padBytes);
  }
}

// An output world, or the one line that names it when its memory cannot be had.
void MakeWorld(std::optional<effecthost::World>& world, A_long width, A_long height, bool deep,
               effecthost::World::Padding padding = effecthost::World::Padding::kFilled) {
  try {
    world.emplace(width, height, deep, effecthost::World::kDefaultPadPixels, padding);
  } catch (const std::bad_alloc&) {
    throw FailedError(WorldDescription("an output world", width, height, deep));
  }
}

constexpr long kMaxPngEncoders = 16;
// Measured on 15 cores, 24 4K frames in pieces: 8 encoders took the time 16 took with half the worlds, and
// stayed there where 16 took up to 1.7 times as long on memory the system had to hand over afresh.
constexpr long kMaxPngEncodersInPieces = 8;
constexpr long kMaxPamEncoders = 4;

// A band of rows of a world in the making, about two large pages: threads apart fault pages apart.
constexpr size_t kBandBytes = size_t{4} << 20;

}  // namespace

int EncodersFor(int renderThreads, long frames, ImageFormat format, bool inPieces) {
  const long most = format != ImageFormat::kPng ? kMaxPamEncoders
                    : inPieces                  ? kMaxPngEncodersInPieces
                                                : kMaxPngEncoders;
  return static_cast<int>(std::max(1L, std::min({static_cast<long>(renderThreads), most, frames})));
}

int FramesInFlight(int renderThreads, long frames, ImageFormat format, bool inPieces) {
  return frames > 1 ? EncodersFor(renderThreads, frames, format, inPieces) + 1 : 1;
}

SequenceWriter::SequenceWriter(int encoders, int framesInFlight, const WriteSettings& settings, Written written)
    : settings_(settings),
      onWritten_(std::move(written)),
      capacity_(static_cast<size_t>(framesInFlight < 1 ? 1 : framesInFlight)) {
  // A process at its thread limit grants fewer encoders, or none: then Submit encodes on the caller.
  const size_t wanted = static_cast<size_t>(encoders < 1 ? 1 : encoders);
  try {
    encoders_.reserve(wanted);
    while (encoders_.size() < wanted) {
      encoders_.emplace_back([this] { Work(); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

SequenceWriter::~SequenceWriter() {
  Abandon();
  for (std::thread& t : makers_) {
    t.join();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : encoders_) {
    t.join();
  }
}

void SequenceWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;
    }
    Frame* frame = queue_.front();
    queue_.pop_front();
    ++running_;
    lock.unlock();
    Encode(*frame);
    lock.lock();
    frame->done = true;
    free_.push_back(frame->slot);
    frame->slot = nullptr;
    --running_;
    finished_.notify_all();
  }
}

void SequenceWriter::Encode(Frame& frame) {
  try {
    frame.temporary = WriteTemporaryImageOver(frame.path, *frame.slot->world, settings_);
  } catch (...) {
    frame.error = std::current_exception();
  }
  // A failed write may have left filtered rows in it, and the world may be handed out before the failure is met.
  Clear(*frame.slot->world);
}

void SequenceWriter::Prepare(A_long width, A_long height, bool deep, const std::optional<MemoryRoom>& room,
                             uint64_t reserved, uint64_t streamBytes) {
  if (!slots_.empty()) {
    return;
  }
  // Fewer frames in flight when memory is short, so that the render waits for the encoders rather than meeting the
  // out-of-memory killer; when not even one frame fits, the first fails with its world's one line. Each frame
  // counts its stream too, although only an encoding frame has one: a world left free while every other one encodes
  // may be encoding itself soon after.
  const uint64_t worldBytes = WorldBytes(width, height, deep);
  const size_t fit = WorldsThatFit(capacity_, worldBytes + streamBytes, reserved, room);
  const char* const what =
      streamBytes > 0 && WorldsThatFit(1, worldBytes, reserved, room) > 0 ? "an output world and its PNG stream"
                                                                          : "an output world";
  capacity_ = std::max<size_t>(fit, 1);
  // A frame's worth of page faults and zeroing costs about as much as its render, and far more on memory the system
  // hands over afresh (0.3 GB/s on one thread in a virtual machine): the worlds are allocated here, untouched, and
  // their pages first touched writing the padding, in bands of rows that threads of their own take in turn, the
  // first world's first, while the caller goes on (loading the input, setting the effect up). The first made is
  // the first handed out.
  const size_t rowBytes = static_cast<size_t>(WorldBytes(width, 1, deep));
  const A_long bandRows = static_cast<A_long>(std::max<size_t>(1, (kBandBytes + rowBytes - 1) / rowBytes));
  const size_t bandsPerWorld = static_cast<size_t>((height + bandRows - 1) / bandRows);
  for (size_t i = 0; i < capacity_; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    Slot* slot = slots_.back().get();
    try {
      if (fit == 0) {
        throw FailedError(WorldDescription(what, width, height, deep));
      }
      MakeWorld(slot->world, width, height, deep, effecthost::World::Padding::kUnfilled);
      slot->bandsLeft = bandsPerWorld;
    } catch (...) {
      slot->error = std::current_exception();
    }
    slot->made = slot->bandsLeft == 0;
  }
  // Without threads of their own the bands are filled here, as NextWorld would make a world.
  try {
    while (makers_.size() < capacity_ && fit != 0) {
      makers_.emplace_back([this, bandRows, bandsPerWorld] { MakeBands(bandRows, bandsPerWorld); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (makers_.empty()) {
    MakeBands(bandRows, bandsPerWorld);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = capacity_; i-- > 0;) {
    free_.push_back(slots_[i].get());
  }
}

void SequenceWriter::MakeBands(A_long bandRows, size_t bandsPerWorld) {
  const size_t total = bandsPerWorld * slots_.size();
  for (size_t band = nextBand_++; band < total; band = nextBand_++) {
    Slot& slot = *slots_[band / bandsPerWorld];
    if (!slot.world) {
      continue;
    }
    const auto top = static_cast<A_long>(band % bandsPerWorld) * bandRows;
    slot.world->FillPadding(top, top + bandRows);
    if (--slot.bandsLeft == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.made = true;
      made_.notify_all();
    }
  }
}

effecthost::World& SequenceWriter::NextWorld(A_long width, A_long height, bool deep) {
  if (current_ == nullptr) {
    Prepare(width, height, deep);
    std::unique_lock<std::mutex> lock(mutex_);
    while (free_.empty()) {
      if (!inFlight_.empty() && inFlight_.front()->done) {
        lock.unlock();
        CommitOldest(false);
        lock.lock();
      } else {
        finished_.wait(lock);
      }
    }
    current_ = free_.back();
    free_.pop_back();
    made_.wait(lock, [this] { return current_->made; });
    lock.unlock();
    if (current_->error) {
      std::exception_ptr error = current_->error;
      current_->error = nullptr;
      lock.lock();
      free_.push_back(current_);
      current_ = nullptr;
      std::rethrow_exception(error);
    }
  }
  if (!current_->world || current_->world->width() != width || current_->world->height() != height ||
      current_->world->deep() != deep) {
    MakeWorld(current_->world, width, height, deep);
  }
  return *current_->world;
}

void SequenceWriter::Submit(long frame, const std::string& path, std::string note) {
  auto record = std::make_unique<Frame>();
  Frame* submitted = record.get();
  submitted->slot = current_;
  submitted->frame = frame;
  submitted->path = path;
  submitted->note = std::move(note);
  current_ = nullptr;
  if (encoders_.empty()) {
    Encode(*submitted);
    std::lock_guard<std::mutex> lock(mutex_);
    submitted->done = true;
    free_.push_back(submitted->slot);
    submitted->slot = nullptr;
    inFlight_.push_back(std::move(record));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inFlight_.push_back(std::move(record));
    queue_.push_back(submitted);
  }
  work_.notify_one();
}

bool SequenceWriter::CommitOldest(bool wait) {
  std::unique_ptr<Frame> frame;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (inFlight_.empty()) {
      return false;
    }
    Frame* oldest = inFlight_.front().get();
    if (wait) {
      finished_.wait(lock, [oldest] { return oldest->done; });
    } else if (!oldest->done) {
      return false;
    }
    frame = std::move(inFlight_.front());
    inFlight_.pop_front();
  }
  try {
    if (frame->error) {
      std::rethrow_exception(frame->error);
    }
    CommitImage(frame->temporary, frame->path);
  } catch (...) {
    Abandon();
    throw;
  }
  ++written_;
  onWritten_(frame->frame, frame->path, frame->note);
  return true;
}

void SequenceWriter::CommitReady() {
  while (CommitOldest(false)) {
  }
}

void SequenceWriter::Finish() {
  while (CommitOldest(true)) {
  }
}

void SequenceWriter::Abandon() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (Frame* frame : queue_) {
    free_.push_back(frame->slot);
    frame->slot = nullptr;
  }
  queue_.clear();
  finished_.wait(lock, [this] { return running_ == 0; });
  for (const std::unique_ptr<Frame>& frame : inFlight_) {
    if (frame->done && !frame->error) {
      DiscardTemporary(frame->temporary);
    }
  }
  inFlight_.clear();
}

}  // namespace skarveltool
