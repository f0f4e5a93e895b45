#pragma once

namespace sim {

class GameServer;

// Pages under /test/ that exercise the HTTP exchange itself rather than the game: a Cyrillic
// page, a form answered by a redirect, cookies with and without a path, error statuses, a slow
// answer, a dropped connection, a page of a given length, and headers past reason.
//
//   GET  /test/page                     a UTF-8 page with Cyrillic text
//   GET  /test/invalid-utf8             a page with bytes that are no UTF-8
//   POST /test/post                     a plain answer to a form post
//   POST /test/form[?code=302|303]      redirects (303 unless told) to /test/final
//   GET  /test/final                    the page the redirect leads to
//   GET  /test/deep/set-cookie-nopath   sets "nopath=1" without a Path attribute
//   GET  /test/deep/set-cookie-path     sets "withpath=2; Path=/test/deep"
//   GET  /test/deep/page                a page below the cookie path
//   GET  /test/status/<code>            answers with that status and an error body
//   GET  /test/slow                     answers after GameServer::slowDelay() milliseconds
//   GET  /test/drop                     closes the connection without an answer
//   GET  /test/long?bytes=N             a body of exactly N bytes, its length announced
//   GET  /test/raw/status-line          a 500 whose reason is 4,000 bytes with control codes and
//                                       bytes that are no UTF-8
//   GET  /test/raw/endless-headers      header lines without end
//   GET  /test/cookie-flood?count=N     sets N cookies, "flood0=0" and on
void RegisterTransportPages(GameServer& server);

}  // namespace sim
