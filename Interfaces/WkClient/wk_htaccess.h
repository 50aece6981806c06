// Authorization lines of the HTTP client: Base64, the credential check and the
// two SHA-1 token schemes.
#pragma once

enum WkHttpAuthType {
    WK_AUTH_NONE = 0,
    WK_AUTH_BASIC = 1,
    WK_AUTH_USERNAME_TOKEN_SHA1 = 2,
    WK_AUTH_USERNAME_PASSWORD_SHA1 = 3
};

enum { WK_HTACCESS_LINE_SIZE = 256, WK_HTACCESS_NONCE_SIZE = 16 };

// Standard alphabet with "=" padding, zero-terminated. 1 when the output is
// smaller than four thirds of the input plus 4.
int wk_htaccess_base64_encode(const void *input, int length, char *output, int outputSize);

// True when the text can travel in a header line: no byte below 0x20 and no
// DEL. A credential holding CR or LF would otherwise add header lines.
bool wk_htaccess_is_header_safe(const char *text);

// "Authorization: UsernameTokenSHA1 <nonce>|<user>|<created>|<digest>\r\n"
// (type 2) or the same with "UsernamePasswordSHA1" and, for a non-empty
// password, "|<Base64 of the encrypted password>" (type 3). The digest is the
// Base64 of SHA-1 over the nonce bytes, the created text and the password.
// 0; 1 for another type, a credential that is not header-safe or a line that
// does not fit; 7 when the nonce or the cipher fails.
int wk_htaccess_make_username_token_auth(int authType, const char *username, const char *password,
                                         char *output, int outputSize, int *outputLength);

// The same with a given nonce and created text, so that a line can be
// recomputed and checked.
int wk_htaccess_make_username_token_auth_with(int authType, const char *username, const char *password,
                                              const unsigned char nonce[WK_HTACCESS_NONCE_SIZE],
                                              const char *created, char *output, int outputSize,
                                              int *outputLength);
