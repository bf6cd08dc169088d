/*
 * Reads one message from the stream: first the fixed-size command, then up to kTextCapacity bytes
 * of the text it announces. Any announced bytes beyond that are read into a scratch buffer and
 * dropped, so the next read starts at a message boundary. readFully keeps calling the read
 * function until a short read has been made up.
 */
#include "framesentry/command_stream_reader.h"

#include <algorithm>
#include <cassert>

namespace framesentry {

bool CommandStreamReader::readFully(void* buffer, size_t size) {
  unsigned char* cursor = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const long got = read_(context_, cursor + done, size - done);
    // A result of zero or less counts as the end of the stream, and whatever part of the buffer
    // was already filled is abandoned.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool CommandStreamReader::skip(uint64_t size) {
  unsigned char scratch[512];
  while (size > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, sizeof(scratch)));
    if (!readFully(scratch, piece)) return false;
    size -= piece;
  }
  return true;
}

bool CommandStreamReader::next() {
#ifndef NDEBUG
  if (owner_ == std::thread::id()) owner_ = std::this_thread::get_id();
  assert(owner_ == std::this_thread::get_id() && "CommandStreamReader used on a second thread");
#endif
  unsigned char wire[FrameSentryCommand::kWireSize];
  // Clearing the command and the text first means a read that fails partway leaves an empty
  // command and an empty C string.
  command_.type = 0;
  command_.size = 0;
  textLength_ = 0;
  text_[0] = '\0';
  if (!readFully(wire, sizeof(wire))) return false;
  command_.decode(wire, sizeof(wire));
  if (command_.size == 0) return true;
  textLength_ = std::min<size_t>(command_.size, kTextCapacity);
  if (!readFully(text_, textLength_)) return false;
  text_[textLength_] = '\0';
  // A peer that announces more than the buffer holds: the excess is read
  // and dropped so that the next message starts where it should.
  return skip(command_.size - textLength_);
}

}  // namespace framesentry
