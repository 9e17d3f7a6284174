#pragma once
// The handles of libcurl and libzip that the downloads hold.
#include <curl/curl.h>
#include <zip.h>

#include "support/c_handle.hpp"

namespace zelvane {

using CurlPtr = CHandle<CURL, curl_easy_cleanup>;
using CurlMultiPtr = CHandle<CURLM, curl_multi_cleanup>;
// A pack is only ever read, so nothing is written back when it is released.
using ZipPtr = CHandle<zip_t, zip_discard>;
using ZipFilePtr = CHandle<zip_file_t, zip_fclose>;

}  // namespace zelvane
