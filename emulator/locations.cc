#include "emulator/locations.h"

#include <string>

#include "emulator/positions.h"
#include "emulator/style_json.h"

namespace skrib::emulator {

Result<void> CheckSegment(const Json& obj) {
  if (obj.is_object() && obj.contains("segmentId")) {
    const Json& s = obj["segmentId"];
    if (!s.is_string()) return Fail("Invalid value at 'segmentId'");
    if (!s.get<std::string>().empty()) return Fail("The segment ID " + s.get<std::string>() + " was not found.");
  }
  return Ok();
}

Result<int64_t> InsertionIndex(Document& doc, const Json& req) {
  if (req.contains("endOfSegmentLocation")) {
    if (req.contains("location")) return Fail("Only one of location and endOfSegmentLocation may be set.");
    if (auto ok = CheckSegment(req["endOfSegmentLocation"]); !ok) return Fail(ok.error());
    return BodyEnd(doc) - 1;
  }
  if (!req.contains("location") || !req["location"].is_object()) {
    return Fail("A location or endOfSegmentLocation must be specified.");
  }
  if (auto ok = CheckSegment(req["location"]); !ok) return Fail(ok.error());
  return IndexField(req["location"], "index");
}

}  // namespace skrib::emulator
