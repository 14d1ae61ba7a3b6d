/*
 * Keeps several object downloads going over one HttpTransfers. The caller picks an address, checks
 * that there is room and starts it; the address and body file then wait in running_ under the
 * transfer's id. When the transfer ends, wait takes them out and lets the body file turn the reply
 * into a path or a message.
 */
#include "storage/object_store/object_downloads.hpp"

#include <utility>

#include "common/failure_of.hpp"

namespace tovanel {

ObjectDownloads::ObjectDownloads(const ObjectStoreConfig& config, HttpTransfers& transfers,
                                 const Clock& clock)
    : config_(config), transfers_(transfers), clock_(clock) {}

Result<ObjectAddress, std::string> ObjectDownloads::address_for(
    const ObjectDownloadRequest& request) const {
  return choose_object_address(config_, request.object_key, request.remote_url, clock_);
}

bool ObjectDownloads::has_room_for(const ObjectAddress& address) const {
  return transfers_.has_room_for(address.url);
}

ObjectDownloads::Ticket ObjectDownloads::start(ObjectAddress address,
                                               const ObjectDownloadRequest& request) {
  // Held on the heap because the stream's chunk callback points back at this object, which must
  // keep its place while the pointer moves into the map.
  auto body = std::make_unique<ObjectBodyFile>(request);
  const Ticket ticket = transfers_.start(address.url, body->stream(), kMaxObjectBytes);
  running_.emplace(ticket, Running{std::move(address), std::move(body)});
  return ticket;
}

std::vector<ObjectDownloads::Finished> ObjectDownloads::wait(std::chrono::milliseconds longest) {
  std::vector<Finished> finished;
  for (auto& ended : transfers_.wait(longest)) {
    auto found = running_.find(ended.id);
    if (found == running_.end()) continue;
    Running running = std::move(found->second);
    // Erased before finish runs, so a failed download also stops counting in unfinished().
    running_.erase(found);
    auto saved = running.body->finish(std::move(ended.result));
    if (!saved) {
      finished.push_back(Finished{ended.id, failure_of(saved)});
      continue;
    }
    finished.push_back(
        Finished{ended.id, DownloadedObject{.local_path = std::move(*saved),
                                            .url = std::move(running.address.url),
                                            .object_key = std::move(running.address.object_key)}});
  }
  return finished;
}

}  // namespace tovanel
