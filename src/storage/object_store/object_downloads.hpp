#pragma once
// Stored objects fetched side by side, each exactly as download_storage_object
// fetches one alone: the same address, file and messages.
#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/http_transfers.hpp"
#include "common/result.hpp"
#include "storage/object_store/object_store.hpp"
#include "storage/object_store/object_store_config.hpp"

namespace tovanel {

class ObjectDownloads {
 public:
  using Ticket = HttpTransfers::Id;
  struct Finished {
    Ticket ticket;
    Result<DownloadedObject, std::string> result;
  };

  // The only user of `transfers` while it lives; all three must outlive it.
  ObjectDownloads(const ObjectStoreConfig& config, HttpTransfers& transfers, const Clock& clock);
  ObjectDownloads(const ObjectDownloads&) = delete;
  ObjectDownloads& operator=(const ObjectDownloads&) = delete;

  // The address a download of `request` asks for (a presigned one is signed
  // now), or message 1 or 2.
  Result<ObjectAddress, std::string> address_for(const ObjectDownloadRequest& request) const;
  // Whether the address's host can take one more download now.
  bool has_room_for(const ObjectAddress& address) const;
  // `request.dirs` must outlive the download; the other fields are copied.
  Ticket start(ObjectAddress address, const ObjectDownloadRequest& request);
  std::size_t unfinished() const { return running_.size(); }
  // Those that ended within `longest`, in the order they ended.
  std::vector<Finished> wait(std::chrono::milliseconds longest);

 private:
  struct Running {
    ObjectAddress address;
    std::unique_ptr<ObjectBodyFile> body;
  };

  const ObjectStoreConfig& config_;
  HttpTransfers& transfers_;
  const Clock& clock_;
  std::map<Ticket, Running> running_;
};

}  // namespace tovanel
