# JSON, text formatting and libcrypto: used across the core.
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt 9 REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
list(APPEND TOVANEL_CORE_LIBS nlohmann_json::nlohmann_json fmt::fmt OpenSSL::Crypto)
