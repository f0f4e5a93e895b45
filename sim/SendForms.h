#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/Game.h"

namespace sim {

// The checks the server makes on the two troop-sending posts to a2b.php. A client must send the
// fields in the pages' order, with the values the pages gave, in the form-body encoding: values
// keep ASCII letters and digits, a blank becomes '+', every other byte "%XX" in upper-case hex;
// names go unencoded; two fields or more end with '&'. Each deviation is described in `problems`.

// True when the body is a first form: it begins with the troop field t1.
bool IsFirstSendForm(std::string_view body);

// The first form, 18 fields: t1..t11, c, the troop page's hidden input (`hidden`, name and value
// as the page gave them), x, y, dname (UTF-8), s1.x=38, s1.y=5. Fills `request` from it; false
// when there are problems.
bool CheckFirstSendForm(std::string_view body, const HiddenField& hidden, SendRequest& request,
                        std::vector<std::string>& problems);

// The second form, 17 fields: the confirmation page's fifteen hidden inputs, then s1.x=38 and
// s1.y=10. Fills `fields` with the fifteen; false when there are problems.
bool CheckSecondSendForm(std::string_view body, std::vector<HiddenField>& fields,
                         std::vector<std::string>& problems);

// The problems of one encoded value (empty when it follows the encoding rule).
std::string EncodingProblem(std::string_view encodedValue);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace sim
