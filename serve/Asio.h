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

// A connection's socket, bound to the concrete executor of the context it lives in rather than a
// type-erased one, which costs a dispatch through a table for each operation.
using TSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

// Coroutines on the same concrete executor, for the same reason.
template <class T = void>
using TAwaitable = asio::awaitable<T, asio::io_context::executor_type>;
inline constexpr asio::use_awaitable_t<asio::io_context::executor_type> UseAwaitable{};
