import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  addSshSigningKeyToAllowedSigners,
  getIdentitySigningContext,
  getSshAllowedSignerStatus,
  importSshPublicKey,
} from "../../../shared/backend";
import type { IdentityField, SshAllowedSignerStatus } from "../../../shared/backend/types";
import { allowedSignersFailureText } from "../../../shared/allowed-signers-errors";
import { confirm, message, openDialog } from "../../../shared/dialogs";
import { errorText } from "../../../shared/error-text";
import { emit } from "../../../shell";
import type { IdentityController, PanelScope } from "../model/use-identity";
import {
  buildIdentityChange,
  changeTouchesSigning,
  clearAllEdits,
  hasAnyValue,
  isEmptyChange,
  shownValue,
  type IdentityEdits,
} from "./identity-change";
import { keyImportFailureKey } from "./key-import";

const commandScope = (scope: PanelScope) => (scope === "global" ? "Global" : "Local");

const lower = (value: unknown) => (typeof value === "string" ? value.trim().toLowerCase() : null);

/** The identity panel's state: the scope, view and edit modes, format detection, key import and saving. */
export function useIdentityPanel(repoPath: string | null, controller: IdentityController) {
  const { t } = useTranslation("identity");
  const { sources, scope, setScope, initialScopeDecided } = controller;
  const path = repoPath ?? "";
  const source = sources[scope];
  const loaded = source.identity;

  const [editing, setEditing] = useState(false);
  const [edits, setEdits] = useState<IdentityEdits>({});
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [pickerRunning, setPickerRunning] = useState(false);
  const [chooserOpen, setChooserOpen] = useState(false);
  const [effectiveFormat, setEffectiveFormat] = useState<string | null>(null);
  const [detecting, setDetecting] = useState(false);
  const [detectionFailed, setDetectionFailed] = useState(false);
  const [signerStatus, setSignerStatus] = useState<SshAllowedSignerStatus | null>(null);
  const [adding, setAdding] = useState(false);
  const [keyNote, setKeyNote] = useState<string | null>(null);
  const [fileNote, setFileNote] = useState<string | null>(null);
  // Grows whenever what a pending key import or picker was started for changes; their results are then dropped.
  const editCounter = useRef(0);
  const chooseKeyButton = useRef<HTMLButtonElement>(null);

  const busy = saving || sources.local.saving || sources.global.saving || pickerRunning || chooserOpen;

  // Without a repository only the global scope exists. With one, the first look at a repository
  // that has no identity of its own but a global one shows the global scope.
  useEffect(() => {
    if (repoPath === null) {
      if (scope !== "global") setScope("global");
      return;
    }
    if (initialScopeDecided.current) return;
    if (sources.local.identity === null || sources.global.identity === null) return;
    initialScopeDecided.current = true;
    if (!hasAnyValue(sources.local.identity) && hasAnyValue(sources.global.identity)) setScope("global");
  }, [repoPath, scope, setScope, initialScopeDecided, sources.local.identity, sources.global.identity]);

  const resetEditing = useCallback(() => {
    setEditing(false);
    setEdits({});
    setError(null);
    setKeyNote(null);
    setFileNote(null);
  }, []);

  const chooseScope = (next: PanelScope) => {
    if (busy || next === scope || (next === "local" && repoPath === null)) return;
    resetEditing();
    setScope(next);
  };

  const toggleEditing = () => {
    if (busy || !loaded) return;
    setEdits({});
    setError(null);
    setKeyNote(null);
    setFileNote(null);
    setEditing((on) => !on);
  };

  const setEdit = (field: IdentityField, value: string | boolean | null) =>
    setEdits((current) => ({ ...current, [field]: value }));

  const loadedFormat = loaded?.signingFormat ?? null;
  const formatEdited = "signingFormat" in edits;
  const editedFormat = formatEdited ? (edits.signingFormat as string | null) : undefined;

  // The signing format in effect for the form: asked again whenever what decides it changes.
  useEffect(() => {
    editCounter.current += 1;
    setChooserOpen(false);
    setEffectiveFormat(null);
    setDetectionFailed(false);
    setDetecting(false);
    if (!editing) return;
    let live = true;
    const clearing =
      formatEdited && (editedFormat === null || editedFormat === undefined || editedFormat.trim() === "");
    setDetecting(true);
    getIdentitySigningContext({
      repoPath: path,
      scope: commandScope(scope),
      signingFormat: formatEdited && !clearing ? editedFormat : undefined,
      clearSigningFormat: clearing,
    }).then(
      (context) => {
        if (!live) return;
        setEffectiveFormat(context.format.trim().toLowerCase());
        setDetecting(false);
      },
      () => {
        if (!live) return;
        setDetectionFailed(true);
        setDetecting(false);
      },
    );
    return () => {
      live = false;
    };
  }, [editing, path, scope, loadedFormat, formatEdited, editedFormat]);

  // The allowed-signers state of an SSH identity; a failed read keeps the last one.
  const loadedKey = loaded?.signingKey ?? null;
  const loadedFile = loaded?.sshKeyPath ?? null;
  const loadedIsSsh = lower(loadedFormat) === "ssh";
  const [statusReads, setStatusReads] = useState(0);
  useEffect(() => {
    if (!loadedIsSsh) {
      setSignerStatus(null);
      return;
    }
    let live = true;
    getSshAllowedSignerStatus(path, commandScope(scope)).then(
      (status) => live && setSignerStatus(status),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [loadedIsSsh, path, scope, loadedKey, loadedFile, statusReads]);

  const allowedSignersText = (failure: unknown) =>
    allowedSignersFailureText(failure, (code) => t(`allowedSigners.errors.${code}`));

  /** Trusts the scope's SSH signing key; the Log checks the signatures it shows again. */
  const addKey = async (forScope: PanelScope) => {
    await addSshSigningKeyToAllowedSigners(path, commandScope(forScope));
    await sources[forScope].refresh();
    setStatusReads((count) => count + 1);
    await emit("signature-settings-updated").catch(() => undefined);
  };

  const addKeyFromView = async () => {
    if (busy || adding) return;
    setAdding(true);
    try {
      await addKey(scope);
    } catch (failure) {
      await message(allowedSignersText(failure), { title: t("allowedSigners.setupFailedTitle"), kind: "error" }).catch(
        () => undefined,
      );
    } finally {
      setAdding(false);
    }
  };

  /** After a save that may have left the SSH key untrusted: offer to add it to the allowed signers. */
  const allowedSignersFollowUp = async (forScope: PanelScope) => {
    try {
      const status = await getSshAllowedSignerStatus(path, commandScope(forScope));
      setSignerStatus(status);
      if (status.blockingReason) {
        await message(allowedSignersText(status.blockingReason), {
          title: t("allowedSigners.setupBlockedTitle"),
          kind: "error",
        });
        return;
      }
      if (!status.setupNeeded) return;
      const accepted = await confirm(t("allowedSigners.prompt", { path: status.targetPath ?? "" }), {
        title: t("allowedSigners.promptTitle"),
        kind: "info",
        okLabel: t("allowedSigners.add"),
        cancelLabel: t("allowedSigners.notNow"),
      });
      if (accepted) await addKey(forScope);
    } catch (failure) {
      await message(allowedSignersText(failure), { title: t("allowedSigners.setupFailedTitle"), kind: "error" }).catch(
        () => undefined,
      );
    }
  };

  const save = async () => {
    if (busy || !loaded) return;
    const change = buildIdentityChange(edits, loaded);
    // Leaving editing clears the detected format, so what the follow-up needs is taken now.
    const format = effectiveFormat ?? lower(shownValue("signingFormat", edits, loaded));
    const followUp = changeTouchesSigning(change) && format === "ssh";
    const savedScope = scope;
    setSaving(true);
    setError(null);
    if (!isEmptyChange(change)) {
      try {
        await source.save(change);
      } catch {
        setError(t("errors.saveFailed"));
        setSaving(false);
        return;
      }
    }
    setEditing(false);
    setEdits({});
    if (followUp) await allowedSignersFollowUp(savedScope);
    setSaving(false);
  };

  const importPublicKey = async () => {
    if (busy) return;
    const started = editCounter.current;
    setKeyNote(null);
    setPickerRunning(true);
    try {
      let chosen: string | string[] | null;
      try {
        chosen = await openDialog({
          title: t("picker.sshPublicKey"),
          multiple: false,
          directory: false,
          filters: [
            { name: t("picker.publicKeyFiles"), extensions: ["pub"] },
            { name: t("picker.allFiles"), extensions: ["*"] },
          ],
        });
      } catch {
        if (started === editCounter.current) setKeyNote(t("keyImport.failed"));
        return;
      }
      if (typeof chosen !== "string" || started !== editCounter.current) return;
      try {
        const key = await importSshPublicKey(chosen);
        if (started === editCounter.current) setEdit("signingKey", key);
      } catch (failure) {
        // Only the catalogue's text: the failure may quote the file.
        if (started === editCounter.current) setKeyNote(t(keyImportFailureKey(errorText(failure))));
      }
    } finally {
      setPickerRunning(false);
    }
  };

  const browseAllowedSigners = async () => {
    if (busy) return;
    const started = editCounter.current;
    setFileNote(null);
    setPickerRunning(true);
    try {
      const current = shownValue("sshKeyPath", edits, loaded);
      const chosen = await openDialog({
        title: t("picker.allowedSignersFile"),
        multiple: false,
        directory: false,
        defaultPath: typeof current === "string" && current !== "" ? current : undefined,
      });
      if (typeof chosen === "string" && started === editCounter.current) setEdit("sshKeyPath", chosen);
    } catch {
      setFileNote(t("errors.filePickerFailed"));
    } finally {
      setPickerRunning(false);
    }
  };

  return {
    scope,
    source,
    loaded,
    busy,
    editing,
    edits,
    error,
    saving,
    chooserOpen,
    chooseKeyButton,
    effectiveFormat,
    detecting,
    detectionFailed,
    signerStatus,
    adding,
    keyNote,
    fileNote,
    chooseScope,
    toggleEditing,
    cancelEditing: () => setEditing(false),
    resetEditing,
    setEdit,
    clearAll: () => setEdits(clearAllEdits()),
    openChooser: () => !busy && setChooserOpen(true),
    closeChooser: () => setChooserOpen(false),
    useChosenKey: (fingerprint: string) => {
      setEdit("signingKey", fingerprint);
      setChooserOpen(false);
    },
    save,
    importPublicKey,
    browseAllowedSigners,
    addKeyFromView,
  };
}

export type IdentityPanelState = ReturnType<typeof useIdentityPanel>;
