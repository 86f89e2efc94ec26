// CRC-32C (the Castagnoli polynomial, as iSCSI, ext4 and SCTP use it): the
// checksum of the work file's journal records and of the bytes they list.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of n bytes, carried on from the checksum of the bytes before
// them (0 to begin): crc32c(crc32c(0, a), b) is the checksum of a then b.
uint32_t crc32c(uint32_t crc, const void *bytes, size_t n);
