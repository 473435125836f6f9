import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { closeCurrentWindow, listen } from "../../shell";
import {
  cancelClone,
  getDefaultCloneDir,
  setThemeMode,
  takePendingCloneWindowOptions,
  type CloneWindowStartupOptions,
  type LocalCopyDestinationMode,
  type LocalCopyMode,
} from "../../shared/backend";
import { openDialog } from "../../shared/dialogs";
import { errorText } from "../../shared/error-text";
import { validateBranchName, validateRepoUrl } from "../../shared/git-input-validation";
import { currentPlatform } from "../../shared/platform";
import { settingsStore } from "../../shared/settings-store";
import { readStorage, writeStorage } from "../../shared/storage";
import { readThemeMode, storageKeys } from "../../shared/stored-preferences";
import { applyTextScale } from "../../shared/text-scale";
import { applyTheme } from "../../shared/theme";
import { ChoiceButtons, TextInput } from "./clone-fields";
import { cloneRuns } from "./clone-runs";
import { joinDestination, parentFolder, repoName } from "./clone-paths";
import { createLineBuffer } from "./progress-lines";

type OperationMode = "clone" | "copy";

const COPY_MODES: readonly LocalCopyMode[] = ["filesOnly", "completeRepository"];
const DESTINATION_MODES: readonly LocalCopyDestinationMode[] = ["dropOnTop", "deleteExisting"];

const placeholderKeys = {
  linux: "placeholders.destinationLinux",
  macos: "placeholders.destinationMac",
  windows: "placeholders.destinationWindows",
} as const;

function chosenFolder(picked: string | string[] | null): string | null {
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked;
}

export function ClonePage() {
  const { t } = useTranslation("clone");
  const { t: tGit } = useTranslation("git");

  const [mode, setModeState] = useState<OperationMode>("clone");
  const [localCopyEnabled, setLocalCopyEnabledState] = useState(false);
  const [repoUrl, setRepoUrl] = useState("");
  const [source, setSource] = useState("");
  const [copyMode, setCopyMode] = useState<LocalCopyMode>("filesOnly");
  const [destinationMode, setDestinationMode] = useState<LocalCopyDestinationMode>("dropOnTop");
  const [destination, setDestinationState] = useState("");
  const [branch, setBranch] = useState("");
  const [status, setStatus] = useState(() => t("log.ready"));
  const [busy, setBusy] = useState(false);
  const [lines, setLines] = useState<string[]>([]);

  // What the handlers of events, channels and dialogs read: always the latest values.
  const modeRef = useRef<OperationMode>("clone");
  const localCopyRef = useRef(false);
  const runningRef = useRef(false);
  const destinationRef = useRef("");
  const baseRef = useRef("");
  const autoDeriveRef = useRef(true);
  const destinationModeRef = useRef<LocalCopyDestinationMode>("dropOnTop");
  const progressRef = useRef<HTMLDivElement>(null);
  // One buffer for the page's life; it draws the lines at most once a frame.
  const [buffer] = useState(() => createLineBuffer(setLines));

  const setMode = (next: OperationMode) => {
    modeRef.current = next;
    setModeState(next);
  };
  const setDestination = (next: string) => {
    destinationRef.current = next;
    setDestinationState(next);
  };
  const chooseDestinationMode = (next: LocalCopyDestinationMode) => {
    destinationModeRef.current = next;
    setDestinationMode(next);
  };
  const setLocalCopyEnabled = (enabled: boolean) => {
    localCopyRef.current = enabled;
    setLocalCopyEnabledState(enabled);
    if (!enabled && modeRef.current === "copy" && !runningRef.current) {
      setMode("clone");
      setStatus(t("errors.featureDisabled"));
    }
  };
  const startRun = (text: string) => {
    runningRef.current = true;
    setBusy(true);
    setStatus(text);
    buffer.clear();
  };
  const endRun = () => {
    buffer.flush();
    runningRef.current = false;
    setBusy(false);
  };

  const { runClone, runCopy } = cloneRuns({
    t,
    tGit,
    localCopyEnabled: () => localCopyRef.current,
    setStatus,
    startRun,
    addLine: (line) => buffer.add(line),
    endRun,
  });

  const applyOptions = (received: CloneWindowStartupOptions, base: string) => {
    if (received.operationMode === "clone") {
      const options = received.options;
      setMode("clone");
      const url = options.repoUrl ?? "";
      const target = options.destination ?? (url !== "" ? joinDestination(base, url) : base);
      if (options.repoUrl !== undefined) setRepoUrl(options.repoUrl);
      if (target !== "") {
        setDestination(target);
        baseRef.current = options.destination ?? base;
        autoDeriveRef.current = options.destination === undefined;
      }
      if (options.branch !== undefined) setBranch(options.branch);
      if (options.startClone === true && !runningRef.current) void runClone(url, target, options.branch ?? "");
      return;
    }
    const options = received.options;
    if (!localCopyRef.current) {
      setMode("clone");
      setStatus(t("errors.featureDisabled"));
      return;
    }
    setMode("copy");
    const from = options.source ?? "";
    const chosenCopyMode = options.copyMode ?? "filesOnly";
    const target = options.destination ?? (repoName(from) !== "" ? joinDestination(base, from) : "");
    if (options.source !== undefined) setSource(options.source);
    if (options.destination !== undefined || from !== "") {
      setDestination(target);
      autoDeriveRef.current = options.destination === undefined;
    }
    if (options.copyMode !== undefined) setCopyMode(options.copyMode);
    // The page's own choice holds where the options name none, and a complete copy always lays
    // itself on top: a start never runs with a mode the page does not show.
    const chosenDestinationMode =
      chosenCopyMode === "completeRepository" ? "dropOnTop" : (options.destinationMode ?? destinationModeRef.current);
    chooseDestinationMode(chosenDestinationMode);
    if (options.branch !== undefined) setBranch(options.branch);
    if (options.startCopy === true && !runningRef.current) {
      const copyTarget = target || options.destination || base;
      void runCopy(from, copyTarget, chosenCopyMode, chosenDestinationMode, options.branch ?? "");
    }
  };

  // The listeners registered once call the functions of the latest render.
  const actionsRef = useRef({ applyOptions, setLocalCopyEnabled });
  actionsRef.current = { applyOptions, setLocalCopyEnabled };

  useEffect(() => {
    let open = true;
    void (async () => {
      try {
        const storedTheme = readThemeMode();
        if (storedTheme) await setThemeMode(storedTheme);
        const settings = await settingsStore.start();
        if (!open) return;
        actionsRef.current.setLocalCopyEnabled(settings.enableLocalCopy ?? false);
        await applyTheme(settings.themeMode);
        applyTextScale(settings.uiTextScale);
        const base = readStorage(storageKeys.cloneBaseDir) || settings.defaultCloneDir || (await getDefaultCloneDir());
        if (!open) return;
        baseRef.current = base;
        setDestination(base);
        const pending = await takePendingCloneWindowOptions();
        if (open && pending) actionsRef.current.applyOptions(pending, base);
      } catch (failure) {
        if (open) setStatus(t("log.loadFailed", { message: errorText(failure) }));
      }
    })();
    const unlisteners = [
      settingsStore.watch(({ settings, source }) => {
        if (source !== "read") actionsRef.current.setLocalCopyEnabled(settings.enableLocalCopy ?? false);
      }),
      listen("clone-window-options-updated", () => {
        takePendingCloneWindowOptions().then(
          (pending) => {
            if (!pending) return;
            const base = destinationRef.current !== "" ? destinationRef.current : baseRef.current;
            actionsRef.current.applyOptions(pending, base);
          },
          () => {},
        );
      }),
    ];
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !runningRef.current) void closeCurrentWindow().catch(() => {});
    };
    window.addEventListener("keydown", onKey);
    return () => {
      open = false;
      unlisteners.forEach((unlisten) => unlisten());
      window.removeEventListener("keydown", onKey);
      buffer.dispose();
      settingsStore.stop();
    };
    // Runs once: the listeners reach the latest state through the refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const box = progressRef.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [lines]);

  const changeUrl = (next: string) => {
    setRepoUrl(next);
    if (next.trim() === "" || !autoDeriveRef.current || repoName(next) === "") return;
    setDestination(joinDestination(baseRef.current, next));
  };
  const changeDestination = (next: string) => {
    setDestination(next);
    autoDeriveRef.current = next === "";
  };
  const chooseCopyMode = (next: LocalCopyMode) => {
    setCopyMode(next);
    if (next === "completeRepository") chooseDestinationMode("dropOnTop");
  };

  const browse = async (title: string, defaultPath: string, take: (folder: string) => void) => {
    try {
      const folder = chosenFolder(await openDialog({ directory: true, multiple: false, title, defaultPath }));
      if (folder) take(folder);
    } catch (failure) {
      setStatus(t("log.browseFailed", { message: errorText(failure) }));
    }
  };
  const browseCloneDestination = () =>
    browse(t("picker.destination"), parentFolder(destination), (folder) => {
      baseRef.current = folder;
      writeStorage(storageKeys.cloneBaseDir, folder);
      setDestination(repoName(repoUrl) !== "" ? joinDestination(folder, repoUrl) : folder);
      autoDeriveRef.current = true;
      setStatus(t("log.destinationSet", { path: folder }));
    });
  const browseSource = () =>
    browse(t("picker.source"), source, (folder) => {
      setSource(folder);
      setStatus(t("log.sourceSet", { path: folder }));
    });
  const browseCopyDestination = () => {
    const complete = copyMode === "completeRepository";
    return browse(t("picker.copyDestination"), complete ? parentFolder(destination) : destination, (folder) => {
      if (complete) {
        setDestination(joinDestination(folder, repoName(source) || "repository"));
        autoDeriveRef.current = true;
      } else {
        setDestination(folder);
        autoDeriveRef.current = false;
      }
      setStatus(t("log.destinationSet", { path: folder }));
    });
  };

  const urlError = validateRepoUrl(repoUrl);
  const branchError = validateBranchName(branch);
  const canStart =
    mode === "clone"
      ? !busy && repoUrl.trim() !== "" && destination.trim() !== "" && !urlError && !branchError
      : !busy && source.trim() !== "" && destination.trim() !== "" && !branchError;
  const start = () => {
    if (mode === "clone") void runClone(repoUrl, destination, branch);
    else void runCopy(source, destination, copyMode, destinationMode, branch);
  };

  const copying = mode === "copy";
  const complete = copyMode === "completeRepository";
  let primaryLabel = copying ? t("actions.copy") : t("actions.clone");
  if (busy) primaryLabel = copying ? t("actions.copying") : t("actions.cloning");

  return (
    <div className="clone-window">
      {localCopyEnabled && (
        <div className="clone-window__tabs" role="tablist" aria-label={t("labels.operation")}>
          {(["clone", "copy"] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="tab"
              aria-selected={mode === value}
              className={`clone-window__tab${mode === value ? " clone-window__tab--active" : ""}`}
              disabled={busy}
              onClick={() => setMode(value)}
            >
              {t(`modes.${value}`)}
            </button>
          ))}
        </div>
      )}

      {!copying && (
        <div className="clone-window__row">
          <label className="clone-window__label" htmlFor="clone-url">
            {t("labels.repositoryUrl")}
          </label>
          <TextInput
            id="clone-url"
            value={repoUrl}
            placeholder={t("placeholders.url")}
            disabled={busy}
            onChange={changeUrl}
          />
          {urlError && <div className="clone-window__error">{tGit(urlError)}</div>}
        </div>
      )}

      {copying && (
        <>
          <div className="clone-window__row">
            <label className="clone-window__label" htmlFor="clone-source">
              {t("labels.source")}
            </label>
            <div className="clone-window__field">
              <TextInput
                id="clone-source"
                value={source}
                placeholder={t("placeholders.source")}
                disabled={busy}
                onChange={setSource}
              />
              <button
                type="button"
                className="clone-window__browse clone-window__browse--source"
                disabled={busy}
                onClick={() => void browseSource()}
              >
                {t("actions.browse")}
              </button>
            </div>
          </div>
          <div className="clone-window__row">
            <span className="clone-window__label">{t("labels.copyMode")}</span>
            <ChoiceButtons
              values={COPY_MODES}
              chosen={copyMode}
              label={(value) => t(`copyModes.${value}`)}
              disabled={busy}
              onChoose={chooseCopyMode}
            />
            <div className="clone-window__description">{t(`copyModeDescriptions.${copyMode}`)}</div>
          </div>
          <div className={`clone-window__row${complete ? " clone-window__row--inactive" : ""}`}>
            <span className="clone-window__label">{t("labels.destinationMode")}</span>
            <ChoiceButtons
              values={DESTINATION_MODES}
              chosen={destinationMode}
              label={(value) => t(`destinationModes.${value}`)}
              disabled={busy || complete}
              onChoose={chooseDestinationMode}
            />
            <div className="clone-window__description">{t(`destinationModeDescriptions.${destinationMode}`)}</div>
          </div>
        </>
      )}

      <div className="clone-window__row">
        <label className="clone-window__label" htmlFor="clone-branch">
          {t("labels.branch")}
        </label>
        <TextInput
          id="clone-branch"
          value={branch}
          placeholder={t("placeholders.branch")}
          disabled={busy}
          onChange={setBranch}
        />
        <div className="clone-window__hint">
          {copying && !complete ? t("hints.branchFilesOnly") : t("hints.branchClone")}
        </div>
        {branchError && <div className="clone-window__error">{tGit(branchError)}</div>}
      </div>

      <div className="clone-window__row">
        <label className="clone-window__label" htmlFor="clone-destination">
          {t("labels.destination")}
        </label>
        <div className="clone-window__field">
          <TextInput
            id="clone-destination"
            value={destination}
            placeholder={t(placeholderKeys[currentPlatform()])}
            disabled={busy}
            onChange={changeDestination}
          />
          <button
            type="button"
            className="clone-window__browse clone-window__browse--destination"
            disabled={busy}
            onClick={() => void (copying ? browseCopyDestination() : browseCloneDestination())}
          >
            {t("actions.browse")}
          </button>
        </div>
      </div>

      <div className="clone-window__progress" ref={progressRef}>
        {lines.length === 0 ? (
          <div className={busy ? "clone-window__progress-empty" : "clone-window__progress-empty clone-window__idle"}>
            {busy ? t("progress.connecting") : t("placeholders.output")}
          </div>
        ) : (
          lines.map((line, index) => (
            <div key={index} className="clone-window__progress-line">
              {line}
            </div>
          ))
        )}
      </div>

      <div className="clone-window__footer">
        <div className="clone-window__buttons">
          <button type="button" className="clone-window__primary" disabled={!canStart} onClick={start}>
            {busy && <span className="clone-window__spinner" aria-hidden="true" />}
            {primaryLabel}
          </button>
          {busy ? (
            <button
              type="button"
              className="clone-window__secondary clone-window__secondary--danger"
              onClick={() => void cancelClone().catch(() => {})}
            >
              {t("actions.cancel")}
            </button>
          ) : (
            <button
              type="button"
              className="clone-window__secondary"
              onClick={() => void closeCurrentWindow().catch(() => {})}
            >
              {t("actions.close")}
            </button>
          )}
        </div>
        <div className="clone-window__status" role="status">
          {status}
        </div>
      </div>
    </div>
  );
}
