/*
 * Builds, renders and streams CZvMOSTMessageData. writeToStream emits the header, then the
 * payload, then the two transmission enums as 4-byte integers. readFromStream reads them back in
 * the same order and commits only when every part arrived, so a short stream leaves the object as
 * it was.
 */
#include "fbkit/client/most_message_data.h"

CZvMOSTMessageData::CZvMOSTMessageData(const CZvMOSTHeader& h, const CZvByteStream& d,
                                       DSYSMOSTTypes::eTransmissionType type,
                                       DSYSMOSTTypes::eTransmissionTXControl control)
    : header(h), data(d), transmissionType(type), txControl(control) {}

// This constructor sets transmissionInfo and leaves txControl at TX_CONTROL_NONE; the one above
// does the reverse, leaving transmissionInfo at TRANSMISSION_INFO_NONE.
CZvMOSTMessageData::CZvMOSTMessageData(const CZvMOSTHeader& h, const CZvByteStream& d,
                                       DSYSMOSTTypes::eTransmissionType type,
                                       DSYSMOSTTypes::eTransmissionInfo info)
    : header(h), data(d), transmissionType(type), transmissionInfo(info) {}

void CZvMOSTMessageData::dump(CZvString& out) const {
  out.appendFormat("MOSTEvData transType 0x%02X, transInfo 0x%02X ",
                   static_cast<unsigned>(transmissionType),
                   static_cast<unsigned>(transmissionInfo));
  header.dump(out);
  data.dump(out);
}

bool CZvMOSTMessageData::writeToStream(IZvOStream& stream) const {
  // The enums are copied into int32_t locals so write() gets an address of a fixed 4-byte value;
  // && stops at the first failed part.
  int32_t type = transmissionType;
  int32_t info = transmissionInfo;
  return header.writeToStream(stream) && data.writeToStream(stream) &&
         stream.write(&type, sizeof type) == sizeof type &&
         stream.write(&info, sizeof info) == sizeof info;
}

bool CZvMOSTMessageData::readFromStream(IZvIStream& stream) {
  // The parts are read into locals so a failure midway changes no field.
  CZvMOSTHeader h;
  CZvByteStream d;
  int32_t type = 0;
  int32_t info = 0;
  if (!h.readFromStream(stream) || !d.readFromStream(stream) ||
      stream.read(&type, sizeof type) != sizeof type ||
      stream.read(&info, sizeof info) != sizeof info) {
    return false;
  }
  header = h;
  data = d;
  // The payload's read position starts at the beginning for whoever reads it next.
  data.rewind();
  transmissionType = static_cast<DSYSMOSTTypes::eTransmissionType>(type);
  transmissionInfo = static_cast<DSYSMOSTTypes::eTransmissionInfo>(info);
  // These two fields are not part of the stream form, so they are reset rather than left from
  // earlier content.
  txControl = DSYSMOSTTypes::TX_CONTROL_NONE;
  routingAddress = kNoRoutingAddress;
  return true;
}
