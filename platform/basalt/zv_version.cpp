/*
 * Formats the version as major.minor.patch, for example "1.4.0".
 */
#include "platform/basalt/zv_version.h"

CZvString CZvVersion::toString() const {
  return CZvString::formatted("%u.%u.%u", mMajor, mMinor, mPatch);
}
