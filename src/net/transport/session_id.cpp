#include "net/transport/session_id.h"

#include <algorithm>
#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid.hpp>

namespace Brel::Net {

SessionId MakeSessionId(const char* name) {
  return name ? MakeSessionId(std::string_view(name)) : kSessionNamespace;
}

SessionId MakeSessionId(std::string_view name) {
  boost::uuids::uuid space;
  std::copy(kSessionNamespace.begin(), kSessionNamespace.end(), space.begin());
  const boost::uuids::uuid id = boost::uuids::name_generator_sha1(space)(name.data(), name.size());
  SessionId out;
  std::copy(id.begin(), id.end(), out.begin());
  return out;
}

}  // namespace Brel::Net
