// @vitest-environment node
import { describe, expect, it } from "vitest";
import { redactUrlPasswords } from "./url-redaction";

describe("redactUrlPasswords", () => {
  it.each([
    ["https://user:token@host/team/repo.git", "https://<redacted>@host/team/repo.git"],
    ["https://ghp_abc@host/repo", "https://<redacted>@host/repo"],
    ["HTTP://a:p@ss@host/x", "HTTP://<redacted>@host/x"],
    ["ftp://anonymous@host/pub", "ftp://<redacted>@host/pub"],
    ["ftps://token@host/pub", "ftps://<redacted>@host/pub"],
    ["FTPS://u:p@host/pub", "FTPS://<redacted>@host/pub"],
    ["sftp://u:p@host/pub", "sftp://u:<redacted>@host/pub"],
    ["sftp://u@host/pub", "sftp://u@host/pub"],
    ["ssh://git:secret@host/repo", "ssh://git:<redacted>@host/repo"],
    ["ssh://git@host/repo", "ssh://git@host/repo"],
    ["git@host:team/repo.git", "git@host:team/repo.git"],
    ["https://host/path@v1", "https://host/path@v1"],
    [
      "fatal: unable to access 'https://me:pw@host/r/': 403 and ssh://u:p@h/x",
      "fatal: unable to access 'https://<redacted>@host/r/': 403 and ssh://u:<redacted>@h/x",
    ],
  ])("%s", (text, expected) => expect(redactUrlPasswords(text)).toBe(expected));
});
