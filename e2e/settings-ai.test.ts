// The settings window's AI tab against the real program: a private keyring on the run's session
// bus, loopback providers shaped like Ollama and OpenRouter, and the configuration file the tab's
// Save writes.

import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";

import { startOllamaFake, startOpenRouterFake, type FakeProvider, type OpenRouterFake } from "./ai-provider-fakes.ts";
import { startPrivateKeyring, type PrivateKeyring } from "./private-keyring.ts";
import {
  clickButton,
  closeSettings,
  loadedText,
  openSettings,
  setControl,
  statusText,
  waitForStatus,
} from "./settings-page.ts";
import { inWindow, invoke, launchProgram, type Program, type Session, waitForMainWindow } from "./webdriver.ts";

const keyService = "com.dovek.pelmor.ai";

const control = (session: Session, label: string) =>
  session.execute<{ value: string; placeholder: string; disabled: boolean } | null>(
    `const found = document.querySelector('[aria-label="' + arguments[0] + '"]');
     return found ? { value: found.value, placeholder: found.placeholder ?? "", disabled: found.disabled } : null;`,
    label,
  );

const buttonState = (session: Session, text: string) =>
  session.execute<{ disabled: boolean; siwc: boolean } | null>(
    `const found = [...document.querySelectorAll("button")].find((b) => b.textContent === arguments[0]);
     return found ? { disabled: found.disabled, siwc: found.hasAttribute("data-oai-siwc-button") } : null;`,
    text,
  );

const clickSwitch = (session: Session, text: string) =>
  session.execute<void>(
    `const found = [...document.querySelectorAll(".settings-window__switch")].find((s) => s.textContent === arguments[0]);
     if (!found) throw new Error("no switch " + arguments[0]);
     found.querySelector("input").click();`,
    text,
  );

const pageText = (session: Session) => session.execute<string>("return document.body.innerText;");

const waitForText = (session: Session, expected: string) =>
  session.waitFor(`the text "${expected}"`, async () => (await pageText(session)).includes(expected));

// Keeps everything the page writes to its console, for the check that no key reaches it.
const recordConsole = (session: Session) =>
  session.execute<void>(`
    if (!window.consoleLines) {
      window.consoleLines = [];
      for (const level of ["log", "info", "warn", "error", "debug"]) {
        const original = console[level].bind(console);
        console[level] = (...args) => {
          window.consoleLines.push(args.map((arg) => { try { return JSON.stringify(arg); } catch { return String(arg); } }).join(" "));
          original(...args);
        };
      }
    }`);

// Opens the window, turns AI on when it is off, and shows the AI tab with a new profile.
async function newProfileOnAiTab(session: Session): Promise<void> {
  await waitForStatus(session, loadedText);
  await recordConsole(session);
  if ((await buttonState(session, "AI")) === null) await clickSwitch(session, "Enable experimental AI extension");
  await clickButton(session, "AI");
  await clickButton(session, "New profile");
}

const now = Math.floor(Date.now() / 1000);
const usageRecord = (offset: number, model: string, cost: string | null) =>
  [
    "[[extensions.ai.usageHistory]]",
    `timestamp = ${now - offset}`,
    'provider = "OpenRouter"',
    'profileId = "seeded"',
    `model = "${model}"`,
    'task = "commitMessage"',
    "durationMs = 120",
    "inputTokens = 10",
    "outputTokens = 2",
    ...(cost === null ? [] : [`cost = ${cost}`]),
    'status = "completed"',
    "",
  ].join("\n");

describe("the settings window's AI tab", () => {
  let program: Program;
  let keyring: PrivateKeyring;
  let ollama: FakeProvider;
  let openRouter: OpenRouterFake;
  let configFile: string;

  before(async () => {
    keyring = await startPrivateKeyring();
    ollama = await startOllamaFake();
    openRouter = await startOpenRouterFake(150);
    program = await launchProgram({
      captureOutput: true,
      prepareHome(home) {
        const folder = join(home, ".config", "com.dovek.pelmor");
        mkdirSync(folder, { recursive: true });
        configFile = join(folder, "config.toml");
        writeFileSync(
          configFile,
          "[extensions.ai]\n\n" +
            usageRecord(300, "oldest", "0.5") +
            usageRecord(200, "middle", null) +
            usageRecord(100, "newest", "0.25"),
        );
      },
    });
    await waitForMainWindow(program.session);
    // The main window records the AI announcements it receives.
    await program.session.execute(
      `window.aiEvents = []; window.pelmorShell.listen("ai-configuration-updated", () => window.aiEvents.push(1));`,
    );
  });
  after(async () => {
    await program?.stop();
    await ollama?.close();
    await openRouter?.close();
  });
  afterEach(async () => {
    if ((await invoke(program.session, "test_window_visible", { label: "settings" })).value === true)
      await closeSettings(program.session);
  });

  it("shows the tab with the AI switch and switches providers with their endpoints and panels", async () => {
    const { session } = program;
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      assert.equal(await buttonState(session, "AI"), null);
      await clickSwitch(session, "Enable experimental AI extension");
      await clickButton(session, "AI");
      await clickButton(session, "New profile");
      assert.equal((await control(session, "Base URL"))?.value, "https://openrouter.ai/api/v1");
      await setControl(session, "AI provider", "OpenAi");
      assert.equal((await control(session, "Base URL"))?.value, "https://api.openai.com/v1");
      await setControl(session, "AI provider", "Claude");
      assert.equal((await control(session, "Base URL"))?.value, "https://api.anthropic.com/v1");
      await setControl(session, "Base URL", "https://proxy.example/v1");
      await setControl(session, "AI provider", "Mistral");
      assert.equal((await control(session, "Base URL"))?.value, "https://proxy.example/v1");

      await setControl(session, "Model", "some-model");
      await setControl(session, "AI provider", "ChatGpt");
      assert.equal(await control(session, "API key"), null);
      assert.equal(await control(session, "Base URL"), null);
      assert.equal((await control(session, "Model"))?.value, "");
      assert.deepEqual(await buttonState(session, "Continue with ChatGPT"), { disabled: false, siwc: true });

      await clickButton(session, "Application");
      await clickSwitch(session, "Enable experimental AI extension");
      assert.equal(await buttonState(session, "AI"), null);
    });
  });

  it("stores a key only in the keyring and clears it again", async () => {
    const { session } = program;
    const key = `sk-e2e-${process.pid}-never-shown`;
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await newProfileOnAiTab(session);
      await setControl(session, "AI provider", "Claude");
      await setControl(session, "Profile name", "Keyed");
      await setControl(session, "Model", "claude-test");
      await setControl(session, "API key", key);
      await clickButton(session, "Store key");
      await waitForStatus(session, "Stored the AI API key in the operating system credential store.");
      const field = await control(session, "API key");
      assert.deepEqual([field?.value, field?.placeholder], ["", "Stored securely"]);
      assert.ok(await buttonState(session, "Replace key"));
      assert.ok(keyring.secrets(keyService).includes(key), "the keyring holds the key");

      const seen = await session.execute<string>(
        `return [document.documentElement.outerHTML, JSON.stringify({ ...localStorage }), JSON.stringify(window.consoleLines)].join("\\n");`,
      );
      assert.ok(!seen.includes(key), "the key is in no page text, storage or console line");

      await clickButton(session, "Clear API key");
      await waitForStatus(session, "Cleared the stored AI API key.");
      assert.ok(!keyring.secrets(keyService).includes(key), "the keyring no longer holds the key");

      await setControl(session, "AI provider", "Bedrock");
      await setControl(session, "Authentication", "AwsSigV4");
      await setControl(session, "AWS access key ID", "AKIDEXAMPLE");
      assert.equal((await buttonState(session, "Store key"))?.disabled, true);
    });
    const stored = readFileSync(configFile, "utf8");
    assert.match(stored, /authHeader = "x-api-key"/);
    assert.ok(!stored.includes(key), "the configuration file does not hold the key");
    assert.ok(!program.output().includes(key), "no output line of the program holds the key");
    assert.ok(
      !(await session.execute<string>("return JSON.stringify({ ...localStorage });")).includes(key),
      "the main window's storage does not hold the key",
    );
  });

  it("tests a local keyless endpoint over plain HTTP", async () => {
    const { session } = program;
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await newProfileOnAiTab(session);
      await setControl(session, "AI provider", "Ollama");
      await setControl(session, "Base URL", ollama.endpoint);
      await setControl(session, "Model", "llama-test");
      await waitForText(session, "No API key is required for this local endpoint.");
      await waitForText(session, "This endpoint uses unencrypted HTTP. Only use it for a trusted local service.");
      await clickButton(session, "Test connection");
      await waitForStatus(session, "AI connection succeeded (12 reported tokens).");
    });
    assert.ok(ollama.requests.some((request) => request.startsWith("POST /v1/")));
  });

  it("pages through an OpenRouter-shaped catalogue and keeps the list when discovery fails", async () => {
    const { session } = program;
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await newProfileOnAiTab(session);
      await setControl(session, "Base URL", openRouter.endpoint);
      await setControl(session, "API key", "sk-or-e2e");
      await clickButton(session, "Discover models");
      const entries = () =>
        session.execute<string[]>(
          `return [...document.querySelectorAll('[role="option"]')].map((e) => e.textContent);`,
        );
      await session.waitFor("the first page", async () => (await entries()).length === 100);
      const first = (await entries())[0];
      assert.ok(first.includes("$0.0010 / 1M tokens"), first);
      assert.ok(first.includes("$0.00 / 1M tokens"), first);
      await clickButton(session, "Next");
      await waitForText(session, "Page 2");
      await session.waitFor("the second page", async () => (await entries()).length === 50);
      openRouter.refuse = true;
      await clickButton(session, "Previous");
      await waitForStatus(session, "The AI provider rejected the credentials.");
      assert.equal((await entries()).length, 50);
      openRouter.refuse = false;
    });
  });

  it("clamps limits as typed and saves them, with exclusions trimmed", async () => {
    const { session } = program;
    await openSettings(session);
    await inWindow(session, "settings", async () => {
      await newProfileOnAiTab(session);
      await setControl(session, "AI provider", "Ollama");
      await setControl(session, "Model", "llama-test");
      const limit = "Commit message context limit (KiB)";
      await setControl(session, limit, "2k0x00");
      assert.equal((await control(session, limit))?.value, "2000");
      await waitForText(session, "Large limits may increase provider costs");
      await session.execute(
        `const field = document.querySelector('[aria-label="' + arguments[0] + '"]'); field.focus(); field.blur();`,
        limit,
      );
      assert.equal((await control(session, limit))?.value, "1024");
      await setControl(session, "Conflict resolution output limit (tokens)", "99999");
      await session.execute(
        `const field = document.querySelector('[aria-label="Conflict resolution output limit (tokens)"]'); field.focus(); field.blur();`,
      );
      await setControl(session, "Global excluded paths", "  *.env \n\n secrets/**  \n");
      await clickButton(session, "Save");
      await session.waitFor("Save done", async () => (await statusText(session)).startsWith("Saved settings."));
    });
    const stored = readFileSync(configFile, "utf8");
    assert.match(stored, /commitContextLimitKib = 1024\b/);
    assert.match(stored, /conflictResolutionMaxTokens = 65536\b/);
    assert.match(stored, /globalExclusions = \[\s*"\*\.env",\s*"secrets\/\*\*",?\s*\]/);
  });

  it("lists the usage history newest first, copies redacted diagnostics, clears it and deletes a profile", async () => {
    const { session } = program;
    await openSettings(session);
    const events = await session.execute<number>("return window.aiEvents.length;");
    await inWindow(session, "settings", async () => {
      await waitForStatus(session, loadedText);
      await clickButton(session, "AI");
      const records = () =>
        session.execute<string[]>(
          `return [...document.querySelectorAll(".settings-window__usage-record strong")].map((e) => e.textContent);`,
        );
      assert.deepEqual(
        await records(),
        ["newest", "middle", "oldest"].map((model) => `commitMessage · OpenRouter · ${model}`),
      );
      await waitForText(session, "10 input tokens; 2 output tokens; cost unavailable");

      // The page's clipboard is the web engine's own; what it is given is kept here.
      await session.execute(
        `navigator.clipboard.writeText = (text) => { window.copiedText = text; return Promise.resolve(); };`,
      );
      await clickButton(session, "Copy redacted diagnostics");
      await waitForStatus(session, "Copied redacted AI diagnostics.");
      const copied = await session.execute<string>("return window.copiedText;");
      const parsed = JSON.parse(copied) as Record<string, unknown>;
      assert.deepEqual(Object.keys(parsed), [
        "enabled",
        "provider",
        "endpointAuthority",
        "model",
        "commitMessageModel",
        "configured",
        "environmentFields",
        "sources",
        "usageHistory",
      ]);
      assert.equal(copied, JSON.stringify(parsed, null, 2));
      assert.equal(typeof parsed.endpointAuthority, "string");
      assert.doesNotMatch(parsed.endpointAuthority as string, /\//);

      await clickButton(session, "Clear usage history");
      await waitForText(session, "No AI requests have been recorded in the last 30 days.");

      const profileId = await session.execute<string>(`return document.querySelector('[aria-label="Profile"]').value;`);
      assert.notEqual(profileId, "");
      await clickButton(session, "Delete profile");
      await session.waitFor(
        "the profile gone",
        async () =>
          !(
            await session.execute<string[]>(
              `return [...document.querySelector('[aria-label="Profile"]').options].map((o) => o.value);`,
            )
          ).includes(profileId),
      );
    });
    await session.waitFor(
      "the main window told",
      async () => (await session.execute<number>("return window.aiEvents.length;")) > events,
    );
    assert.doesNotMatch(readFileSync(configFile, "utf8"), /\[\[extensions\.ai\.usageHistory\]\]/);
  });
});
