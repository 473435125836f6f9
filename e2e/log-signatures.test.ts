// Signature badges in the real program with real keys: an SSH key that the user's allowed signers
// do not list yet, added from the badge's popover, and an OpenPGP key of a temporary GNUPGHOME.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { dismissDiffToolNotice, git, makeRepo, openLogTab } from "./main-window-fixture.ts";
import { shoot } from "./screenshots.ts";
import { invoke, launchProgram, type Program, type Session, waitForLaidOut } from "./webdriver.ts";

const programs: Program[] = [];
const keyFolder = mkdtempSync(join(tmpdir(), "pelmor-keys-"));
// Short, so that the agent's socket path fits.
const gnupgHome = mkdtempSync(join(tmpdir(), "pg-"));
after(async () => {
  for (const program of programs) await program.stop();
  execFileSync("gpgconf", ["--kill", "gpg-agent"], { env: { ...process.env, GNUPGHOME: gnupgHome } });
  rmSync(keyFolder, { recursive: true, force: true });
  rmSync(gnupgHome, { recursive: true, force: true });
});

const tool = (command: string, args: string[]) =>
  execFileSync(command, args, { encoding: "utf8", env: { ...process.env, GNUPGHOME: gnupgHome } });

function signedCommit(repo: string, subject: string, signing: string[]) {
  execFileSync("git", ["-C", repo, ...signing, "commit", "-q", "--allow-empty", "-S", "-m", subject], {
    env: {
      ...process.env,
      GNUPGHOME: gnupgHome,
      GIT_CONFIG_NOSYSTEM: "1",
      GIT_AUTHOR_NAME: "Ada",
      GIT_AUTHOR_EMAIL: "ada@example.com",
      GIT_COMMITTER_NAME: "Ada",
      GIT_COMMITTER_EMAIL: "ada@example.com",
    },
  });
}

/** The badge text of the row with this subject, or null before it is drawn. */
const badge = (session: Session, subject: string) =>
  session.execute<string | null>(
    `const row = [...document.querySelectorAll('[data-hash]')].find((r) => r.querySelector('.log-view__subject')?.textContent === arguments[0]);
     return row?.querySelector('.log-view__sig-badge')?.textContent ?? null;`,
    subject,
  );
const openPopover = (session: Session, subject: string) =>
  session.execute<void>(
    `const row = [...document.querySelectorAll('[data-hash]')].find((r) => r.querySelector('.log-view__subject')?.textContent === arguments[0]);
     row.querySelector('.log-view__sig-badge').click();`,
    subject,
  );
const popoverText = (session: Session, selector: string) =>
  session.execute<string | null>(
    "return document.querySelector('.sig-popover ' + arguments[0])?.textContent ?? null;",
    selector,
  );

describe("signature badges with real keys", () => {
  it("verifies an OpenPGP signature, and an SSH one once the user's key is added to the allowed signers", async () => {
    const sshKey = join(keyFolder, "signing");
    tool("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-C", "ada", "-f", sshKey]);
    const otherKey = join(keyFolder, "other");
    tool("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-C", "other", "-f", otherKey]);
    tool("gpg", [
      "--batch",
      "--pinentry-mode",
      "loopback",
      "--passphrase",
      "",
      "--quick-gen-key",
      "Ada <ada@example.com>",
      "ed25519",
      "sign",
      "never",
    ]);
    const fingerprint = /^fpr:+([0-9A-F]+):/m.exec(tool("gpg", ["--list-secret-keys", "--with-colons"]))?.[1];
    assert.ok(fingerprint);

    const repo = makeRepo("signed-repo");
    signedCommit(repo, "signed with ssh", ["-c", "gpg.format=ssh", "-c", `user.signingkey=${sshKey}.pub`]);
    signedCommit(repo, "signed with gpg", ["-c", "gpg.format=openpgp", "-c", `user.signingkey=${fingerprint}`]);

    let allowedSigners = "";
    const program = await launchProgram({
      args: ["open", repo],
      env: { GNUPGHOME: gnupgHome },
      // The user signs with the SSH key; the allowed signers list only somebody else.
      prepareHome: (home) => {
        mkdirSync(join(home, ".ssh"), { recursive: true });
        allowedSigners = join(home, ".ssh", "allowed_signers");
        writeFileSync(allowedSigners, `other@example.com ${readFileSync(`${otherKey}.pub`, "utf8")}`);
        writeFileSync(
          join(home, ".gitconfig"),
          `[user]\n\tname = Ada\n\temail = ada@example.com\n\tsigningkey = ${sshKey}.pub\n` +
            `[gpg]\n\tformat = ssh\n[gpg "ssh"]\n\tallowedSignersFile = ${allowedSigners}\n`,
        );
      },
    });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);
    await openLogTab(session);
    await session.waitFor(
      "the OpenPGP signature verified",
      async () => (await badge(session, "signed with gpg")) === "Verified",
    );
    // git reports a key that the allowed signers do not list as a good signature of unknown validity.
    await session.waitFor(
      "the SSH signature checked",
      async () => (await badge(session, "signed with ssh")) === "Signature valid",
    );

    await openPopover(session, "signed with gpg");
    assert.equal(
      await popoverText(session, ".sig-popover__heading"),
      "This commit was signed with a verified signature.",
    );
    await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));");

    // Checked, but not matched: the popover says so above and below, and offers the user's own key.
    await openPopover(session, "signed with ssh");
    assert.equal(
      await popoverText(session, ".sig-popover__heading"),
      "This commit is signed, but the key is not in your keyring.",
    );
    assert.equal(
      await popoverText(session, ".sig-popover__explanation"),
      "This SSH signature could not be matched against your allowed signers file.",
    );
    await session.waitFor(
      "the repair offered",
      async () => (await popoverText(session, ".sig-popover__repair")) === "Add my SSH signing key",
    );
    await session.execute("document.querySelector('.sig-popover__repair').click();");
    await session.waitFor(
      "the SSH signature verified",
      async () => (await badge(session, "signed with ssh")) === "Verified",
    );
    assert.equal(await session.execute<boolean>("return document.querySelector('.sig-popover') === null;"), true);
    // The repository asks for nothing of its own, so the user's global file took the key.
    assert.match(readFileSync(allowedSigners, "utf8"), /^ada@example\.com .*ssh-ed25519 /m);

    // The popover sits by its badge, and shows the key's digest without its "SHA256:" prefix.
    await openPopover(session, "signed with ssh");
    const digest = /SHA256:(\S+)/.exec(tool("ssh-keygen", ["-lf", `${sshKey}.pub`]))?.[1];
    assert.equal(await popoverText(session, ".sig-popover__fingerprint"), digest);
    await waitForLaidOut(session);
    const place = await session.execute<{ gapAbove: number; gapBelow: number; leftOff: number; width: number }>(
      `const row = [...document.querySelectorAll('[data-hash]')].find((r) => r.querySelector('.log-view__subject')?.textContent === 'signed with ssh');
       const badge = row.querySelector('.log-view__sig-badge').getBoundingClientRect();
       const box = document.querySelector('.sig-popover').getBoundingClientRect();
       return { gapAbove: badge.top - box.bottom, gapBelow: box.top - badge.bottom, leftOff: box.left - Math.min(Math.max(badge.left + badge.width / 2 - 140, 8), innerWidth - 288), width: box.width };`,
    );
    assert.ok(Math.abs(place.gapAbove - 6) < 1 || Math.abs(place.gapBelow - 6) < 1, JSON.stringify(place));
    assert.ok(Math.abs(place.leftOff) < 1 && place.width === 280, JSON.stringify(place));
    await shoot(session, "signature-popover-trusted");
    await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));");

    // A repository that signs with a key of its own and takes the user's address from the global
    // configuration: the repair is offered for the repository, with that address, through git alone.
    assert.equal((await invoke(session, "set_backend_mode", { mode: "GitCliOnly" })).ok, true);
    const ownKey = join(keyFolder, "project");
    tool("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-C", "project", "-f", ownKey]);
    const project = makeRepo("own-key-repo");
    git(project, "config", "gpg.format", "ssh");
    git(project, "config", "user.signingkey", `${ownKey}.pub`);
    signedCommit(project, "signed with the project's key", []);
    await invoke(session, "test_emit", { event: "repository-selected", payload: { repoPath: project } });
    await session.waitFor(
      "the project open",
      async () =>
        (await session.execute<string | null>(
          "return document.querySelector('.titlebar__repo-name')?.textContent ?? null;",
        )) === "own-key-repo",
    );
    await openLogTab(session);
    await session.waitFor(
      "the project's SSH signature checked",
      async () => (await badge(session, "signed with the project's key")) === "Signature valid",
    );
    await openPopover(session, "signed with the project's key");
    await session.waitFor(
      "the repair offered for the repository",
      async () => (await popoverText(session, ".sig-popover__repair")) === "Add my SSH signing key",
    );
    await shoot(session, "signature-popover-untrusted");
    await session.execute("document.querySelector('.sig-popover__repair').click();");
    await session.waitFor(
      "the project's signature verified",
      async () => (await badge(session, "signed with the project's key")) === "Verified",
    );
    const projectSigners = git(project, "config", "--local", "gpg.ssh.allowedSignersFile").trim();
    assert.match(readFileSync(projectSigners, "utf8"), /^ada@example\.com ssh-ed25519 \S+ project\n$/);
  });
});
