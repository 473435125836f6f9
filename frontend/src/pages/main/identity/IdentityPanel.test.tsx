import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { GitIdentity, GpgSigningKey, SshAllowedSignerStatus } from "../../../shared/backend/types";
import { readStorage } from "../../../shared/storage";
import { installAnsweringBackend } from "../../../shell/fake-backend";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { useIdentity } from "../model/use-identity";
import { IdentityPanel } from "./IdentityPanel";

const none: GitIdentity = {
  name: null,
  email: null,
  signingKey: null,
  signingFormat: null,
  sshKeyPath: null,
  commitSigningEnabled: null,
};

const status = (partial: Partial<SshAllowedSignerStatus>): SshAllowedSignerStatus => ({
  setupNeeded: false,
  targetPath: "/home/ada/.ssh/allowed_signers",
  blockingReason: null,
  allowedSignersConfigured: true,
  allowedSignersExists: true,
  signingKeyPresent: true,
  signingKeyTrusted: true,
  resolvedPublicKeyFingerprint: null,
  reason: "trusted",
  ...partial,
});

interface Deferred {
  resolve(value: unknown): void;
  reject(value: unknown): void;
}

/** A back end over two scopes' identities; `hold` keeps a command's answer until the test gives it. */
function backend(options: {
  local: GitIdentity;
  global: GitIdentity;
  format?: string;
  signerStatus?: () => SshAllowedSignerStatus;
  dialogAnswers?: unknown[];
  hold?: string[];
  failSet?: boolean;
  importFailure?: string;
  detectionFailure?: string;
}) {
  const config = { Local: { ...options.local }, Global: { ...options.global } };
  const held: Record<string, Deferred[]> = {};
  const answers = [...(options.dialogAnswers ?? [])];
  const fake = installAnsweringBackend((cmd, payload) => {
    const request = payload.request as Record<string, unknown> | undefined;
    if (options.hold?.includes(cmd)) {
      return new Promise((resolve, reject) => (held[cmd] ??= []).push({ resolve, reject }));
    }
    switch (cmd) {
      case "get_identity":
        return { ...config[request?.scope as "Local" | "Global"] };
      case "set_identity": {
        if (options.failSet) throw "error: could not lock config file .git/config: File exists";
        const target = config[request?.scope as "Local" | "Global"];
        for (const field of (request?.clearFields as (keyof GitIdentity)[] | undefined) ?? []) target[field] = null;
        for (const field of Object.keys(none) as (keyof GitIdentity)[]) {
          if (request?.[field] !== undefined) (target as Record<string, unknown>)[field] = request[field];
        }
        return { message: "Git identity updated" };
      }
      case "import_ssh_public_key":
        if (options.importFailure) throw options.importFailure;
        return "ssh-ed25519 AAAAnew";
      case "get_identity_signing_context":
        if (options.detectionFailure) throw options.detectionFailure;
        return { format: options.format ?? "openpgp" };
      case "get_ssh_allowed_signer_status":
        return options.signerStatus?.() ?? status({});
      case "plugin:dialog|message":
      case "plugin:dialog|open":
        return answers.shift() ?? null;
      default:
        return null;
    }
  });
  return { ...fake, config, held, payloads: (cmd: string) => fake.calls.filter((call) => call.cmd === cmd) };
}

function Harness(props: { repoPath: string | null; revision?: number; closed?: boolean; onClose?: () => void }) {
  const identity = useIdentity(props.repoPath, props.revision ?? 0);
  return (
    <>
      <span className="harness-name">{identity.name}</span>
      {!props.closed && (
        <IdentityPanel repoPath={props.repoPath} identity={identity} onClose={props.onClose ?? (() => undefined)} />
      )}
    </>
  );
}

const tab = (name: string) => byText(document, ".identity-panel__tab", name) as HTMLButtonElement;
const button = (name: string) => byText(document, "button", name) as HTMLButtonElement | undefined;
const input = (id: string) => document.getElementById(id) as HTMLInputElement | HTMLSelectElement;

async function type(id: string, value: string) {
  const element = input(id);
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value")?.set;
  await act(async () => {
    setter?.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe("the identity panel's scope", () => {
  it("shows the global scope without a repository, the repository tab disabled", async () => {
    backend({ local: none, global: { ...none, name: "Ada" } });
    await renderForTest(<Harness repoPath={null} />);
    await settle();
    expect(tab("Global").getAttribute("aria-selected")).toBe("true");
    expect(tab("Repository").disabled).toBe(true);
    expect(readStorage("pelmor.identityScope")).toBe("global");
  });

  it("moves to the global scope once for a repository without an identity, and keeps a later choice", async () => {
    backend({ local: none, global: { ...none, name: "Ada", email: "ada@example.com" } });
    const view = await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    expect(tab("Global").getAttribute("aria-selected")).toBe("true");
    expect(document.querySelector(".harness-name")?.textContent).toBe("Ada");
    await click(tab("Repository"));
    expect(readStorage("pelmor.identityScope")).toBe("local");
    expect(document.querySelector(".identity-panel__placeholder")?.textContent).toBe("No repository override");
    // Closing and opening the panel again keeps the repository scope.
    await view.rerender(<Harness repoPath="/repo" closed />);
    await view.rerender(<Harness repoPath="/repo" />);
    await settle();
    expect(tab("Repository").getAttribute("aria-selected")).toBe("true");
  });
});

describe("saving", () => {
  it("sends only the cleared name and closes the editor; nothing changed sends nothing", async () => {
    const fake = backend({ local: { ...none, name: "Repo Ada", email: "repo@example.com" }, global: none });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await click(button("Save"));
    await settle();
    expect(fake.payloads("set_identity")).toHaveLength(0);
    expect(button("Edit")).toBeDefined();

    await click(button("Edit"));
    await type("identity-name", "  ");
    await click(button("Save"));
    await settle();
    expect(fake.payloads("set_identity").map((call) => call.payload.request)).toEqual([
      { repoPath: "/repo", scope: "Local", clearFields: ["name"] },
    ]);
    expect(fake.config.Local.name).toBeNull();
    expect(document.querySelector(".identity-panel__view")?.textContent).toContain("repo@example.com");
  });

  it("disables every control while saving and ignores the backdrop, then closes by it", async () => {
    const fake = backend({ local: { ...none, name: "Ada" }, global: none, hold: ["set_identity"] });
    let closed = 0;
    await renderForTest(<Harness repoPath="/repo" onClose={() => (closed += 1)} />);
    await settle();
    await click(button("Edit"));
    await type("identity-name", "Grace");
    await click(button("Save"));
    await settle();
    const controls = [
      ...document.querySelectorAll<HTMLInputElement>(
        ".identity-panel button, .identity-panel input, .identity-panel select",
      ),
    ];
    expect(controls.length).toBeGreaterThan(10);
    expect(controls.filter((control) => !control.disabled)).toEqual([]);
    expect(button("Saving...")).toBeDefined();
    await click(document.querySelector(".identity-panel-backdrop"));
    expect(closed).toBe(0);
    fake.held.set_identity?.[0]?.resolve(null);
    await settle();
    await click(document.querySelector(".identity-panel-backdrop"));
    expect(closed).toBe(1);
  });

  it("stays in the editor with the reloaded values when the save fails", async () => {
    const fake = backend({ local: { ...none, name: "Repo Ada" }, global: none, failSet: true });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    fake.config.Local.email = "changed@example.com";
    await type("identity-name", "Grace");
    await click(button("Save"));
    await settle();
    expect(document.querySelector(".identity-form__error")?.textContent).toBe(
      "Could not save all identity changes. The current configuration has been reloaded where available. Review your changes and try again.",
    );
    expect(input("identity-email").value).toBe("changed@example.com");
    expect(input("identity-name").value).toBe("Grace");
  });

  it("asks to trust the SSH key after the save, from the format detected before leaving the editor", async () => {
    let trusted = false;
    const fake = backend({
      local: { ...none, name: "Ada", email: "ada@example.com" },
      global: { ...none, signingFormat: "ssh" },
      format: "ssh",
      signerStatus: () =>
        status(trusted ? {} : { setupNeeded: true, signingKeyTrusted: false, reason: "untrustedSigningKey" }),
      dialogAnswers: ["Add to allowed signers"],
    });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await settle();
    expect(document.body.textContent).toContain("Inherited format: ssh");
    await type("identity-key", "key::ssh-ed25519 AAAAC3Nza ada@example.com");
    expect(document.body.textContent).toContain("Matching private key must be available in your SSH agent.");
    await click(button("Save"));
    await settle(10);
    const prompt = fake.payloads("plugin:dialog|message")[0]?.payload;
    expect(prompt).toMatchObject({
      title: "Trust SSH signing key?",
      message:
        "Add your configured SSH signing key to /home/ada/.ssh/allowed_signers so Pelmor can verify commits signed with it?",
      buttons: { OkCancelCustom: ["Add to allowed signers", "Not now"] },
    });
    trusted = true;
    expect(fake.payloads("add_ssh_signing_key_to_allowed_signers")[0]?.payload.request).toEqual({
      repoPath: "/repo",
      scope: "Local",
    });
    expect(fake.payloads("plugin:event|emit").map((call) => call.payload.event)).toEqual([
      "signature-settings-updated",
    ]);
  });

  it("shows the blocking reason's text and adds nothing", async () => {
    const fake = backend({
      local: { ...none, signingFormat: "ssh" },
      global: none,
      format: "ssh",
      signerStatus: () =>
        status({ setupNeeded: false, blockingReason: "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL: no e-mail" }),
    });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await type("identity-key", "key::ssh-ed25519 AAAA");
    await click(button("Save"));
    await settle(10);
    expect(fake.payloads("plugin:dialog|message")[0]?.payload).toMatchObject({
      title: "Allowed signers setup unavailable",
      kind: "error",
      message: "Configure user.email before adding an allowed signer.",
    });
    expect(fake.payloads("add_ssh_signing_key_to_allowed_signers")).toHaveLength(0);
  });
});

describe("format detection", () => {
  it("asks with the edited format, clears it for inherit, and leaves the key editable when it fails", async () => {
    const fake = backend({ local: { ...none, signingFormat: "openpgp" }, global: none });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await settle();
    expect(button("Choose key…")).toBeDefined();
    await type("identity-format", "ssh");
    await type("identity-format", "");
    await settle();
    expect(fake.payloads("get_identity_signing_context").map((call) => call.payload.request)).toEqual([
      { repoPath: "/repo", scope: "Local", clearSigningFormat: false },
      { repoPath: "/repo", scope: "Local", signingFormat: "ssh", clearSigningFormat: false },
      { repoPath: "/repo", scope: "Local", clearSigningFormat: true },
    ]);
    expect(document.body.textContent).toContain("Inherited format: openpgp");

    backend({ local: none, global: none, detectionFailure: "fatal: bad config" });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await settle();
    expect(document.body.textContent).toContain(
      "Could not detect the signing format. You can still enter the key manually.",
    );
    expect(button("Import public key…") ?? button("Choose key…")).toBeUndefined();
    expect((input("identity-key") as HTMLInputElement).disabled).toBe(false);
    await type("identity-key", "ABCD");
    expect(input("identity-key").value).toBe("ABCD");
  });
});

describe("key import and the key chooser", () => {
  it("drops an import that answers after the loaded format changed", async () => {
    const fake = backend({
      local: { ...none, signingFormat: "ssh" },
      global: none,
      format: "ssh",
      dialogAnswers: ["/home/ada/.ssh/id_ed25519.pub", "/home/ada/.ssh/id_ed25519"],
      hold: ["import_ssh_public_key"],
    });
    const view = await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await settle();
    await click(button("Import public key…"));
    await settle();
    expect(button("Save")?.disabled).toBe(true);
    // The format changes under the editor (a reload); the pending import no longer counts.
    fake.config.Local.signingFormat = "SSH";
    await view.rerender(<Harness repoPath="/repo" revision={1} />);
    await settle();
    fake.held.import_ssh_public_key?.[0]?.resolve("ssh-ed25519 AAAAlate");
    await settle();
    expect(fake.payloads("import_ssh_public_key")).toHaveLength(1);
    expect(input("identity-key").value).toBe("");
  });

  it("shows the private-key text without a line of the file, and keeps the field", async () => {
    const secret = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ";
    const fake = backend({
      local: { ...none, signingFormat: "ssh", signingKey: "key::ssh-ed25519 AAAAold" },
      global: none,
      format: "ssh",
      dialogAnswers: ["/home/ada/.ssh/id_ed25519"],
      // The back end's text may quote the file; the page must not.
      importFailure: `PELMOR_ERROR_SSH_KEY_PRIVATE ${secret}`,
    });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await settle();
    await click(button("Import public key…"));
    await settle();
    expect(fake.payloads("import_ssh_public_key")[0]?.payload).toEqual({ path: "/home/ada/.ssh/id_ed25519" });
    expect(document.querySelector(".identity-form [role=alert]")?.textContent).toBe(
      "This file contains a private key. Select a public key file instead.",
    );
    expect(document.body.innerHTML).not.toContain(secret);
    expect(input("identity-key").value).toBe("key::ssh-ed25519 AAAAold");
  });

  it("fills the key from a public-key file", async () => {
    backend({ local: { ...none, signingFormat: "ssh" }, global: none, format: "ssh", dialogAnswers: ["/k.pub"] });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await settle();
    await click(button("Import public key…"));
    await settle();
    expect(input("identity-key").value).toBe("ssh-ed25519 AAAAnew");
  });

  it("cancels a listing that is still running when the chooser closes, and drops its answer", async () => {
    const keys: GpgSigningKey[] = [
      {
        fingerprint: "0123456789ABCDEF0123456789ABCDEF01234567",
        userIds: ["Ada"],
        expiresAt: null,
        hardwareBacked: false,
      },
    ];
    const fake = backend({
      local: { ...none, signingFormat: "openpgp", signingKey: "0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567" },
      global: none,
      format: "openpgp",
      hold: ["list_gpg_signing_keys"],
    });
    await renderForTest(<Harness repoPath="/repo" />);
    await settle();
    await click(button("Edit"));
    await settle();
    await click(button("Choose key…"));
    await settle();
    const listing = fake.payloads("list_gpg_signing_keys")[0]?.payload.request as { requestId: string };
    expect(document.activeElement?.getAttribute("type")).toBe("search");
    await act(async () => {
      document
        .querySelector(".gpg-key-dialog")
        ?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    await settle();
    expect(document.querySelector(".gpg-key-dialog")).toBeNull();
    expect(fake.payloads("cancel_gpg_signing_keys").map((call) => call.payload.requestId)).toEqual([listing.requestId]);
    fake.held.list_gpg_signing_keys?.[0]?.resolve(keys);
    await settle();
    expect(document.querySelector(".gpg-key-dialog")).toBeNull();

    // Opened again: the current key, spaced and in lower case, is chosen; "Use key" fills it in.
    await click(button("Choose key…"));
    await settle();
    fake.held.list_gpg_signing_keys?.[1]?.resolve(keys);
    await settle();
    expect(document.body.textContent).toContain("Primary key expiry: Never");
    const radio = document.querySelector<HTMLInputElement>("input[name=gpg-signing-key]");
    expect(radio?.checked).toBe(true);
    await click(button("Use key"));
    expect(input("identity-key").value).toBe("0123456789ABCDEF0123456789ABCDEF01234567");
  });
});
