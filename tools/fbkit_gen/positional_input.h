// Typed input of a record or array property ("Station Set 1000 Jazz",
// "Favourites Set [2].name Rock"): the words after the OPType become the two
// position bytes and the elements of the part they address, each element
// typed and checked like a plain parameter (catalog_values.h). Addresses
// are written as the decoder prints them, positions 1-based:
//
//   record            F1 F2 ...          the whole record, its fields in order
//                                        (each may be FIELD=VALUE)
//                     FIELD=VALUE        one field
//   array             V1 V2 ...          the whole array (as many as given)
//                     [1] V1 [2] V2 ...  the same, as the decoder prints it
//                     [N] V              one position
//   array of records  F1 F2 F3 F1 ...    the whole array, records in order
//                     [1] F.. [2] F..    the same, as the decoder prints it
//                     [N] F1 F2 ...      one record
//                     [N].FIELD V        one field of one record (also
//                                        [N] FIELD=VALUE)
//                     [*].FIELD V1 V2..  one field of the first records
//
// Get takes the address alone: nothing (the whole value), FIELD, [N],
// [N].FIELD or [*].FIELD. In an array a word that begins with '[' is an
// address (a text element cannot begin so); a word FIELD=VALUE names a
// field only when FIELD is one of the record's (so "name=a=b" gives the
// text "a=b").
//
// Plain functions: nothing here belongs to a thread.
#ifndef TOOLS_FBKIT_GEN_POSITIONAL_INPUT_H
#define TOOLS_FBKIT_GEN_POSITIONAL_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/basalt/zv_byte_stream.h"
#include "tools/fbkit_gen/fblock_description.h"

namespace ZvPositionalInput {

// Appends the payload of f's command opType (Set, SetGet or Get) typed as
// words to out; false with a message naming the function and the element
// ("Favourites: favourites[2].frequency '1081' is outside 875..1080").
bool write(const SZvDescFunction& f, uint8_t opType, const std::vector<std::string>& words,
           CZvByteStream& out, std::string& error);

}  // namespace ZvPositionalInput

#endif  // TOOLS_FBKIT_GEN_POSITIONAL_INPUT_H
