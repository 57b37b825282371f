// The console lines of --verify: what was wrong with which bank, and the closing summary.
#pragma once

#include <span>
#include <string>

#include "app/bank_record.h"
#include "app/image_digest.h"
#include "app/image_sense.h"

// One line per unstable or unsettled bank (the first differing ranges, then a count),
// one for the banks read only once, one for what the image as a whole shows, and one per stuck data line with the banks it
// was found in. Prints nothing for a clean dump.
void say_bank_findings(std::span<const BankRecord> records, const ContentFinding& finding);

// How many banks needed extra reads and the image's checksums (digest: none when the
// image is nowhere), then why agreeing reads are not yet a good dump, and (when it was
// saved) how to identify the image.
void say_verify_summary(std::span<const BankRecord> records, const ImageDigest* digest,
                        const std::string& saved_path);
