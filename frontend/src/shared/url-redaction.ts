/**
 * Masks the credentials of each "scheme://user-info@host..." URL in a text, by the back end's rule:
 * for http, https, ftp and ftps the whole user information becomes "<redacted>" (a lone user name
 * there is usually an access token); for other schemes only a password after the user name does.
 * Addresses without a scheme ("git@host:path") hold no password and stay as they are.
 */
const separator = "://";
const redaction = "<redacted>";
const authorityEnd = new Set("/?#\\ \t\r\n'\"`<>()[]{}");
const tokenSchemes = new Set(["http", "https", "ftp", "ftps"]);
const schemeCharacter = /[A-Za-z0-9+.-]/;

function schemeBefore(text: string, at: number): string {
  let start = at;
  while (start > 0 && schemeCharacter.test(text[start - 1] ?? "")) start -= 1;
  return text.slice(start, at).toLowerCase();
}

function endOfAuthority(text: string, from: number): number {
  for (let index = from; index < text.length; index += 1) if (authorityEnd.has(text[index] ?? "")) return index;
  return text.length;
}

export function redactUrlPasswords(text: string): string {
  let redacted = "";
  let copied = 0;
  for (let found = text.indexOf(separator); found !== -1; found = text.indexOf(separator, copied)) {
    const authority = found + separator.length;
    const end = endOfAuthority(text, authority);
    // Git splits the user information from the host at the last "@" and the user from the
    // password at the first ":", so a password may itself hold "@".
    const at = text.slice(0, end).lastIndexOf("@");
    const hasUserInfo = at > authority;
    if (hasUserInfo && tokenSchemes.has(schemeBefore(text, found))) {
      redacted += text.slice(copied, authority) + redaction;
      copied = at;
      continue;
    }
    const colon = hasUserInfo ? text.slice(0, at).indexOf(":", authority) : -1;
    if (colon === -1 || colon + 1 === at) {
      redacted += text.slice(copied, end);
      copied = end;
      continue;
    }
    redacted += text.slice(copied, colon + 1) + redaction;
    copied = at;
  }
  return redacted + text.slice(copied);
}
