#pragma once

// Boost 1.74's Asio uses std::exchange without including <utility>, which C++20's headers no
// longer bring in by themselves: every use of Asio and Beast includes it through this header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
