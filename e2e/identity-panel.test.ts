// The identity panel in the real program, with a home of its own, real git configuration files,
// keys made by ssh-keygen and a GnuPG home with a key made by gpg.

import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import {
  commandCount,
  countCommands,
  dismissDiffToolNotice,
  git,
  makeRepo,
  queueDialogAnswers,
} from "./main-window-fixture.ts";
import { keys, pressKeys, typeInto } from "./user-input.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
// The GnuPG homes whose agent gpg started on its first use: each is stopped with the programs.
const gnupgHomes: string[] = [];
after(async () => {
  for (const program of programs) await program.stop();
  for (const home of gnupgHomes) {
    execFileSync("gpgconf", ["--kill", "gpg-agent"], { env: { ...process.env, GNUPGHOME: home } });
    rmSync(home, { recursive: true, force: true });
  }
});

async function launch(options: Parameters<typeof launchProgram>[0]): Promise<Session> {
  const program = await launchProgram(options);
  programs.push(program);
  return program.session;
}

/** A global configuration file in the program's home. */
const writeGlobalConfig = (home: string, text: string) => writeFileSync(join(home, ".gitconfig"), text);

/** One value of the global configuration in the program's home, or null when it is not set. */
function globalValue(home: string, key: string): string | null {
  const run = spawnSync("git", ["config", "--file", join(home, ".gitconfig"), "--get", key], { encoding: "utf8" });
  return run.status === 0 ? run.stdout.trim() : null;
}

/** One value of the repository's own configuration, or null when it is not set. */
function localValue(repo: string, key: string): string | null {
  const run = spawnSync("git", ["-C", repo, "config", "--local", "--get", key], { encoding: "utf8" });
  return run.status === 0 ? run.stdout.trim() : null;
}

const clickButton = (session: Session, text: string) =>
  session.waitFor(`the button "${text}"`, () =>
    session.execute<boolean>(
      "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled); if (b) b.click(); return !!b;",
      text,
    ),
  );

const panelText = (session: Session) =>
  session.execute<string>("return document.querySelector('.identity-panel')?.textContent ?? '';");

const waitForPanelText = (session: Session, text: string) =>
  session.waitFor(`"${text}" in the identity panel`, async () => (await panelText(session)).includes(text));

const selectedTab = (session: Session) =>
  session.execute<string | null>(
    "return document.querySelector('.identity-panel__tab[aria-selected=true]')?.textContent ?? null;",
  );

const overrideBadge = (session: Session) =>
  session.execute<boolean>(
    "return [...document.querySelectorAll('.identity-panel__scope .identity-panel__badge')].some((b) => b.textContent === 'override');",
  );

const storedScope = (session: Session) =>
  session.execute<string | null>("return localStorage.getItem('pelmor.identityScope');");

const avatarLabel = (session: Session) =>
  session.execute<string | null>("return document.querySelector('.titlebar__avatar')?.getAttribute('aria-label');");

const openPanel = async (session: Session) => {
  await session.waitFor("the title bar's avatar", () =>
    session.execute<boolean>(
      "const avatar = document.querySelector('.titlebar__avatar'); if (avatar) avatar.click(); return !!avatar;",
    ),
  );
  await session.waitFor("the identity panel", () =>
    session.execute<boolean>("return !!document.querySelector('.identity-panel');"),
  );
};

const closePanel = async (session: Session) => {
  await session.execute<void>("document.querySelector('.identity-panel__close').click();");
  await session.waitFor("the identity panel to close", () =>
    session.execute<boolean>("return !document.querySelector('.identity-panel');"),
  );
};

const fieldValue = (session: Session, id: string) =>
  session.execute<string>("return document.getElementById(arguments[0]).value;", id);

const chooseOption = (session: Session, id: string, value: string) =>
  session.execute<void>(
    `const field = document.getElementById(arguments[0]);
     const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
     setter.call(field, arguments[1]);
     field.dispatchEvent(new Event("change", { bubbles: true }));`,
    id,
    value,
  );

/** Waits until the editor has closed after a save, the view showing again. */
const waitForView = (session: Session) =>
  session.waitFor("the view mode", () =>
    session.execute<boolean>("return !!document.querySelector('.identity-panel__view');"),
  );

describe("the identity panel", () => {
  it("follows the scope, saves only what changed and clears the repository's overrides", async () => {
    const repo = makeRepo();
    const session = await launch({
      prepareHome: (home) => writeGlobalConfig(home, "[user]\n\tname = Global Ada\n\temail = ada@example.com\n"),
    });

    // Without a repository only the global scope is there.
    await openPanel(session);
    await waitForPanelText(session, "Global Ada");
    assert.equal(await selectedTab(session), "Global");
    assert.equal(
      await session.execute<boolean>(
        "return [...document.querySelectorAll('.identity-panel__tab')].find((b) => b.textContent === 'Repository').disabled;",
      ),
      true,
    );
    assert.match(await panelText(session), /~\/\.gitconfig/);
    await closePanel(session);

    await queueDialogAnswers(session, repo);
    await clickButton(session, "Open existing");
    await dismissDiffToolNotice(session);
    // A repository without an identity of its own opens on the global one, the first time only.
    await openPanel(session);
    await waitForPanelText(session, "Global Ada");
    assert.equal(await selectedTab(session), "Global");
    assert.equal(await storedScope(session), "global");
    await clickButton(session, "Repository");
    await waitForPanelText(session, "No repository override");
    assert.equal(await storedScope(session), "local");
    assert.match(await panelText(session), /\.git\/config/);
    assert.equal(await overrideBadge(session), false);
    // The title bar falls back to the global name while the repository has none.
    assert.equal(await avatarLabel(session), "Global Ada");
    await closePanel(session);
    await openPanel(session);
    assert.equal(await selectedTab(session), "Repository");

    // Every field set in the repository's configuration.
    await clickButton(session, "Edit");
    await typeInto(session, "#identity-name", "Repo Ada");
    await typeInto(session, "#identity-email", "repo@example.com");
    await chooseOption(session, "identity-signing", "false");
    await chooseOption(session, "identity-format", "x509");
    await typeInto(session, "#identity-key", "ABCDEF");
    await typeInto(session, "#identity-signers-file", "/tmp/allowed_signers");
    await clickButton(session, "Save");
    await waitForView(session);
    assert.deepEqual(
      ["user.name", "user.email", "commit.gpgsign", "gpg.format", "user.signingkey", "gpg.ssh.allowedSignersFile"].map(
        (key) => localValue(repo, key),
      ),
      ["Repo Ada", "repo@example.com", "false", "x509", "ABCDEF", "/tmp/allowed_signers"],
    );
    await session.waitFor(
      "the repository's name in the title bar",
      async () => (await avatarLabel(session)) === "Repo Ada",
    );
    assert.equal(await overrideBadge(session), true);

    // A blank name clears that one setting and leaves the others.
    await clickButton(session, "Edit");
    await typeInto(session, "#identity-name", "");
    await clickButton(session, "Save");
    await waitForView(session);
    assert.equal(localValue(repo, "user.name"), null);
    assert.equal(localValue(repo, "user.email"), "repo@example.com");

    // A save that fails keeps the editor open with the reloaded values.
    await clickButton(session, "Edit");
    await typeInto(session, "#identity-name", "Locked Ada");
    writeFileSync(join(repo, ".git", "config.lock"), "");
    await clickButton(session, "Save");
    await waitForPanelText(
      session,
      "Could not save all identity changes. The current configuration has been reloaded where available. Review your changes and try again.",
    );
    assert.equal(await fieldValue(session, "identity-email"), "repo@example.com");
    assert.equal(await fieldValue(session, "identity-name"), "Locked Ada");
    rmSync(join(repo, ".git", "config.lock"));

    // "Clear Repository Overrides" removes all six.
    await clickButton(session, "Clear Repository Overrides");
    await clickButton(session, "Save");
    await waitForView(session);
    assert.deepEqual(
      ["user.name", "user.email", "commit.gpgsign", "gpg.format", "user.signingkey", "gpg.ssh.allowedSignersFile"].map(
        (key) => localValue(repo, key),
      ),
      [null, null, null, null, null, null],
    );

    await clickButton(session, "Global");
    assert.equal(await storedScope(session), "global");
    await session.waitFor(
      "the global name in the title bar",
      async () => (await avatarLabel(session)) === "Global Ada",
    );
  });

  it("imports an SSH public key, never shows a private one, and trusts the key for the Log", async () => {
    const repo = makeRepo();
    const keyFolder = mkdtempSync(join(tmpdir(), "pelmor-ssh-"));
    const privateKey = join(keyFolder, "id_ed25519");
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-C", "ada@example.com", "-f", privateKey]);
    const publicKey = readFileSync(`${privateKey}.pub`, "utf8").trim();
    const signers = join(keyFolder, "allowed_signers");
    writeFileSync(signers, "");
    git(
      repo,
      "-c",
      "gpg.format=ssh",
      "-c",
      `user.signingkey=${privateKey}.pub`,
      "commit",
      "-q",
      "-S",
      "--allow-empty",
      "-m",
      "signed",
    );

    let home = "";
    const session = await launch({
      args: ["open", repo],
      prepareHome: (folder) =>
        writeGlobalConfig(
          (home = folder),
          `[user]\n\tname = Ada\n\temail = ada@example.com\n[gpg]\n\tformat = ssh\n[gpg "ssh"]\n\tallowedSignersFile = ${signers}\n`,
        ),
    });
    await dismissDiffToolNotice(session);
    await clickButton(session, "Log");
    const badges = () =>
      session.execute<string[]>(
        "return [...document.querySelectorAll('.log-view__sig-badge')].map((b) => b.textContent);",
      );
    await session.waitFor("the signed commit's badge", async () => (await badges()).length === 1);
    assert.notEqual((await badges())[0], "Verified");

    await openPanel(session);
    await clickButton(session, "Repository");
    await clickButton(session, "Edit");
    await waitForPanelText(session, "Inherited format: ssh");

    // A private key is refused with the catalogue's text only.
    await queueDialogAnswers(session, privateKey);
    await clickButton(session, "Import public key…");
    await waitForPanelText(session, "This file contains a private key. Select a public key file instead.");
    assert.equal(await fieldValue(session, "identity-key"), "");
    const page = await session.execute<string>(
      "return document.documentElement.outerHTML + JSON.stringify(Object.entries(localStorage));",
    );
    for (const line of readFileSync(privateKey, "utf8").split("\n")) {
      if (line.trim().length > 8) assert.ok(!page.includes(line), "a line of the private key reached the page");
    }

    await queueDialogAnswers(session, `${privateKey}.pub`);
    await clickButton(session, "Import public key…");
    await session.waitFor("the imported key", async () => (await fieldValue(session, "identity-key")) !== "");
    assert.equal(await fieldValue(session, "identity-key"), `key::${publicKey}`);
    await waitForPanelText(session, "Matching private key must be available in your SSH agent.");
    await clickButton(session, "Cancel");

    // The global key, saved: "Not now" leaves it untrusted, with the button to trust it later.
    await clickButton(session, "Global");
    await clickButton(session, "Edit");
    await queueDialogAnswers(session, `${privateKey}.pub`);
    await clickButton(session, "Import public key…");
    await session.waitFor("the imported key", async () => (await fieldValue(session, "identity-key")) !== "");
    await queueDialogAnswers(session, "Not now");
    await clickButton(session, "Save");
    await waitForView(session);
    assert.equal(globalValue(home, "user.signingkey"), `key::${publicKey}`);
    await waitForPanelText(session, "Key trustedNo");
    assert.equal(readFileSync(signers, "utf8"), "");

    await clickButton(session, "Add to allowed signers");
    await waitForPanelText(session, "Key trustedYes");
    assert.match(readFileSync(signers, "utf8"), new RegExp(publicKey.split(" ")[1].replace(/[+/]/g, "\\$&")));
    await session.waitFor("the badge to turn verified", async () => (await badges())[0] === "Verified");
  });

  it("chooses an OpenPGP key from gpg's listing and cancels a listing that is no longer wanted", async () => {
    const gnupgHome = mkdtempSync(join(tmpdir(), "pelmor-gnupg-"));
    gnupgHomes.push(gnupgHome);
    chmodSync(gnupgHome, 0o700);
    const gpg = (...args: string[]) =>
      execFileSync("gpg", ["--batch", "--no-tty", ...args], {
        encoding: "utf8",
        env: { ...process.env, GNUPGHOME: gnupgHome },
      });
    gpg("--passphrase", "", "--quick-gen-key", "Ada GPG <ada@example.com>", "ed25519", "sign", "never");
    const fingerprint = gpg("--with-colons", "--list-secret-keys")
      .split("\n")
      .find((line) => line.startsWith("fpr:"))!
      .split(":")[9];
    const repo = makeRepo();
    git(repo, "config", "user.name", "Repo Ada");
    git(repo, "config", "gpg.format", "openpgp");
    // The current key, spaced and in lower case, is still the one chosen.
    git(
      repo,
      "config",
      "user.signingkey",
      fingerprint
        .toLowerCase()
        .replace(/(.{4})/g, "$1 ")
        .trim(),
    );
    // A gpg that takes its time, so that the dialog can close while it lists.
    const slowGpg = join(mkdtempSync(join(tmpdir(), "pelmor-slow-gpg-")), "gpg");
    writeFileSync(slowGpg, '#!/bin/sh\nsleep 5\nexec gpg "$@"\n');
    chmodSync(slowGpg, 0o755);

    let home = "";
    const session = await launch({
      args: ["open", repo],
      env: { GNUPGHOME: gnupgHome },
      prepareHome: (folder) => writeGlobalConfig((home = folder), `[gpg]\n\tprogram = ${slowGpg}\n`),
    });
    await dismissDiffToolNotice(session);
    await countCommands(session);
    await openPanel(session);
    await waitForPanelText(session, "Repo Ada");
    await clickButton(session, "Edit");
    await clickButton(session, "Choose key…");
    await session.waitFor("the listing", () =>
      session.execute<boolean>(
        "return !!document.querySelector('.gpg-key-dialog')?.textContent.includes('Loading signing keys…');",
      ),
    );
    // While the chooser is open the panel is busy: its fields are disabled and its backdrop does nothing.
    assert.equal(await session.execute<boolean>("return document.getElementById('identity-name').disabled;"), true);
    await session.execute<void>("document.querySelector('.identity-panel-backdrop').click();");
    assert.equal(await session.execute<boolean>("return !!document.querySelector('.identity-panel');"), true);
    assert.equal(
      await session.execute<string | null>("return document.activeElement?.getAttribute('type');"),
      "search",
    );
    await pressKeys(session, keys.escape);
    await session.waitFor("the chooser to close", () =>
      session.execute<boolean>("return !document.querySelector('.gpg-key-dialog');"),
    );
    await session.waitFor(
      "the listing's cancellation",
      async () => (await commandCount(session, "cancel_gpg_signing_keys")) === 1,
    );
    assert.equal(await session.execute<string>("return document.activeElement?.textContent;"), "Choose key…");

    writeGlobalConfig(home, "");
    await clickButton(session, "Choose key…");
    await session.waitFor("the key", () =>
      session.execute<boolean>("return !!document.querySelector('.gpg-key-dialog__key');"),
    );
    const dialogText = () => session.execute<string>("return document.querySelector('.gpg-key-dialog').textContent;");
    assert.match(await dialogText(), /Ada GPG <ada@example\.com>/);
    assert.match(await dialogText(), /Primary key expiry: Never/);
    assert.equal(
      await session.execute<boolean>("return document.querySelector('input[name=gpg-signing-key]').checked;"),
      true,
    );
    await typeInto(
      session,
      ".gpg-key-dialog input[type=search]",
      ` ${fingerprint.slice(0, 8)} ${fingerprint.slice(8, 16).toLowerCase()} `,
    );
    assert.match(await dialogText(), new RegExp(fingerprint));

    // Tab and Shift+Tab go round between the first and the last enabled control.
    await session.execute<void>(
      "[...document.querySelectorAll('.gpg-key-dialog button')].find((b) => b.textContent === 'Use key').focus();",
    );
    await pressKeys(session, "\uE004");
    assert.equal(
      await session.execute<string | null>("return document.activeElement?.getAttribute('type');"),
      "search",
    );
    await pressKeys(session, keys.shift, "\uE004");
    assert.equal(await session.execute<string>("return document.activeElement?.textContent;"), "Use key");

    await clickButton(session, "Use key");
    await session.waitFor("the chosen key", async () => (await fieldValue(session, "identity-key")) === fingerprint);
    await clickButton(session, "Save");
    await waitForView(session);
    assert.equal(localValue(repo, "user.signingkey"), fingerprint);
  });
});
