/*
 * Streams a viewer session into JSON text, keeping playlist order and duplicates; an empty
 * playlist still produces an empty array.
 */
#include "model/viewer_session.hpp"

#include "common/json_writer.hpp"

namespace tovanel {

std::string viewer_session_json(const ViewerSession& session) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("current").value(session.current_path);
  w.key("playlist").begin_array();
  for (const auto& entry : session.playlist) w.value(entry);
  w.end_array();
  w.end_object();
  return out;
}

}  // namespace tovanel
