// What of a request body may be written to the log.
//
// A failed request logs its body after "Post data: ". Request bodies carry
// the session id, user names and passwords, and the Izo server credentials
// (encrypted with a key that ships with the program, so as good as plain);
// the log file outlives the session. The logged form keeps the document's
// structure and every element name, so that the log still shows what was
// sent, but the contents of the credential elements and attributes are
// replaced by "***". A body that is not a well-formed XML document cannot be
// searched for them reliably: only its length is logged.
#pragma once

#include <string>

// True for the name of an element or attribute whose contents never go into
// the log: "sessionID", "username", "newUsername", and every name that holds
// "password" or "passwd"; letter case ignored.
bool wk_http_is_secret_name(const char *name);

// The body as it may be logged (see above); "" for an empty body.
std::string wk_http_loggable_body(const char *body, int length);
