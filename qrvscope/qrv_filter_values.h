// The values of the trace filters: update-ID markers, message classes, flag
// bits, and the readers of the texts a user types for them (service name,
// update ID, mode), shared by the trace commands and the text filter file.
#ifndef QRVSCOPE_QRV_FILTER_VALUES_H
#define QRVSCOPE_QRV_FILTER_VALUES_H

#include <cstdint>

#include "platform/basalt/zv_string.h"

namespace ZvDebug {

// Update-ID markers: an entry with one of these matches a whole class.
constexpr uint32_t QRV_ID_ALL = 0xFFFFFFFFu;
constexpr uint32_t QRV_ID_ATTRIBUTES = 0xFFFFFFFEu;
constexpr uint32_t QRV_ID_RESPONSES = 0xBFFFFFFEu;
constexpr uint32_t QRV_ID_REQUESTS = 0x7FFFFFFEu;

// First IDs of the message classes (requests start at 0).
constexpr uint32_t QRV_FIRST_RESPONSE_ID = 0x80000000u;
constexpr uint32_t QRV_FIRST_ATTRIBUTE_ID = 0xC0000000u;

// Flag bits of an answer.
constexpr uint32_t QRV_FLAG_INPUT = 0x01;
constexpr uint32_t QRV_FLAG_OUTPUT = 0x02;
constexpr uint32_t QRV_FLAG_PAYLOAD = 0x04;
constexpr uint32_t QRV_FLAG_STATISTICS = 0x40;
constexpr uint32_t QRV_FLAG_MASK =
    QRV_FLAG_INPUT | QRV_FLAG_OUTPUT | QRV_FLAG_PAYLOAD | QRV_FLAG_STATISTICS;

// The key that matches every service.
constexpr const char* QRV_KEY_ALL = "*.*";

// The marker of the class a queried update ID belongs to; QRV_ID_ALL for the
// ID 0xFFFFFFFF, which has no class.
uint32_t classMarkerOf(uint32_t updateId);

// Service name: empty or "*" become "*.*"; otherwise valid without bytes of
// 0x80 and above, without control characters other than tab, line feed,
// vertical tab, form feed and carriage return, and with exactly one dot.
bool parseQRVServiceName(const CZvString& text, CZvString& key);
// Update ID: empty or "*..." all, "A..." attributes, "RES..." responses,
// "REQ..." requests, "0x<hex>" or a decimal number (32 bits).
bool parseQRVUpdateId(const CZvString& text, uint32_t& updateId);
// Mode: a number ("0x<hex>" or decimal) of which the bits of QRV_FLAG_MASK
// count, or letters i, o, p, s among anything else; empty means input and
// output. False when no kept bit is left.
bool parseQRVMode(const CZvString& text, uint32_t& flags);

// "ALL", "ATTRIBUTES", "RESPONSES", "REQUESTS" or "0x%.8X".
CZvString describeQRVUpdateId(uint32_t updateId);
// The words of the flag bits ("input, output, payload, statistics").
CZvString describeQRVMode(uint32_t flags);

}  // namespace ZvDebug

#endif  // QRVSCOPE_QRV_FILTER_VALUES_H
