// DamagedInputs: one damaged or unreadable file per way a picture of each
// format goes wrong, with the reason the library gives for it (the code of
// Rastrel.h and words its text holds). The library's error test reads each
// reason from Rastrel_GetLastError; pelorin-batch's and the window's tests
// check that the same words reach the user.
#ifndef PELORIN_TESTS_DAMAGEDINPUTS_H
#define PELORIN_TESTS_DAMAGEDINPUTS_H

#include <cstdint>
#include <vector>

#include "TestPictures.h"

namespace faults {

struct BadInput {
    const char *name;       // a file name whose extension tells the format
    support::Bytes bytes;
    int32_t code;           // RASTREL_ERR_...
    const char *text;       // found in the reason's text ("" for any)
};

std::vector<BadInput> BadInputs();

}  // namespace faults

#endif
