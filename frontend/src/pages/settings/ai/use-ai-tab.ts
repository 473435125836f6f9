// The AI tab's state and actions. One profile draft at a time, written to the back end only by the
// window's Save, "Store key" and the two sign-ins. Every reply is applied only while the selected
// profile marker and the revision counter still hold what they held when its request left, so a
// reply about a profile or provider the user has since left is dropped.
import type { TFunction } from "i18next";
import { useCallback, useEffect, useRef, useState } from "react";
import { emit, listen } from "../../../shell";
import {
  cancelAiOperation,
  clearAiApiKey,
  clearAiUsageHistory,
  connectChatgpt,
  connectOpenrouter,
  deleteAiProfile,
  disconnectChatgpt,
  discoverAiModelDetailsDraft,
  discoverAiModelsDraft,
  getAiConfiguration,
  saveAiConfiguration,
  setAiPrivacySettings,
  testAiConnectionDraft,
} from "../../../shared/backend/ai";
import type {
  AiConfigurationView,
  AiModelInfo,
  AiModelPage,
  AiUsageRecord,
  SaveAiConfigurationRequest,
} from "../../../shared/backend/ai-types";
import {
  setAiCommitContextLimitKib,
  setAiCommitMessageMaxTokens,
  setAiCommitMessagePrompt,
  setAiConflictContextLimitKib,
  setAiConflictResolutionMaxTokens,
  setAiConflictResolutionPrompt,
  type Settings,
} from "../../../shared/backend";
import { aiErrorCode, makeOperationId, showPlanNotice } from "../../../shared/ai";
import type { SaveAttempt } from "../save-settings";
import { aiSettingsErrorText } from "./ai-error-text";
import {
  commitModelFields,
  credentialText,
  draftAfterDelete,
  draftFromProfile,
  draftFromView,
  draftRequest,
  draftWithProvider,
  NEW_PROFILE,
  NO_TYPED_CREDENTIALS,
  openRouterDraft,
  selectedProfile,
  type AiDraft,
  type TypedCredentials,
} from "./ai-draft";
import { clampedLimit, exclusionLines, LIMIT_DEFAULTS, type LimitField, type LimitTexts } from "./ai-limits";
import { isLocalKeylessEndpoint, OPENAI_API_BASE } from "./ai-providers";
import { catalogueQuery, firstPageQuery, NO_FILTERS, type CatalogueFilters } from "./model-catalogue";
import { diagnosticsText, newestFirst } from "./usage-history";

export type CatalogueTarget = "model" | "commitMessageModel";

export interface AiTabState {
  enabled: boolean;
  view: AiConfigurationView | null;
  draft: AiDraft;
  typed: TypedCredentials;
  models: AiModelInfo[];
  page: number;
  hasMore: boolean;
  discovering: boolean;
  search: string;
  filters: CatalogueFilters;
  target: CatalogueTarget;
  testing: boolean;
  limits: LimitTexts;
  commitMessagePrompt: string;
  conflictResolutionPrompt: string;
  includeCommitHistory: boolean;
  exclusions: string;
  usage: AiUsageRecord[];
  /** The running sign-in's operation id, or "disconnect-" and the profile id, or empty. */
  chatGptOperation: string;
  openRouterConnecting: boolean;
}

const limitTexts = (view: AiConfigurationView | null): LimitTexts => ({
  commitContextKib: String(view?.commitContextLimitKib ?? LIMIT_DEFAULTS.commitContextKib),
  conflictContextKib: String(view?.conflictContextLimitKib ?? LIMIT_DEFAULTS.conflictContextKib),
  commitMaxTokens: String(view?.commitMessageMaxTokens ?? LIMIT_DEFAULTS.commitMaxTokens),
  conflictMaxTokens: String(view?.conflictResolutionMaxTokens ?? LIMIT_DEFAULTS.conflictMaxTokens),
});

const INITIAL: AiTabState = {
  enabled: false,
  view: null,
  draft: NEW_PROFILE,
  typed: NO_TYPED_CREDENTIALS,
  models: [],
  page: 1,
  hasMore: false,
  discovering: false,
  search: "",
  filters: NO_FILTERS,
  target: "model",
  testing: false,
  limits: limitTexts(null),
  commitMessagePrompt: "",
  conflictResolutionPrompt: "",
  includeCommitHistory: false,
  exclusions: "",
  usage: [],
  chatGptOperation: "",
  openRouterConnecting: false,
};

const NO_MODELS = { models: [] as AiModelInfo[], page: 1, hasMore: false };

/** The view fields with a setter of their own in Save; skipped while the launch environment sets them. */
const LIMIT_SETTERS: [string, (value: number) => Promise<unknown>, LimitField][] = [
  ["commitContextLimitKib", setAiCommitContextLimitKib, "commitContextKib"],
  ["conflictContextLimitKib", setAiConflictContextLimitKib, "conflictContextKib"],
  ["commitMessageMaxTokens", setAiCommitMessageMaxTokens, "commitMaxTokens"],
  ["conflictResolutionMaxTokens", setAiConflictResolutionMaxTokens, "conflictMaxTokens"],
];

const LIMIT_LABELS: Record<LimitField, string> = {
  commitContextKib: "labels.aiCommitContextLimit",
  conflictContextKib: "labels.aiConflictContextLimit",
  commitMaxTokens: "labels.aiCommitMessageMaxTokens",
  conflictMaxTokens: "labels.aiConflictResolutionMaxTokens",
};

/** What a profile save would send, credential aside: equal texts mean nothing to save. */
const profileRequestText = (state: Pick<AiTabState, "draft" | "enabled">) =>
  JSON.stringify(draftRequest(state.draft, state.enabled));

/** What the tab derives from the view, which speaks for the edited profile only when it names it. */
export function viewFacts(state: Pick<AiTabState, "view" | "draft" | "typed">) {
  const { view, draft, typed } = state;
  const describes = view !== null && draft.profileId !== "" && draft.profileId === view.selectedProfileId;
  const account = describes ? view.chatGptAccount : null;
  const environmentFields = describes ? view.environmentFields : [];
  return {
    describes,
    keyStored: describes && view.hasApiKey,
    chatGptPlanUsable: draft.provider === "ChatGpt" && account !== null && account.signedIn && account.planEnabled,
    credentialManaged: describes && view.credentialManagedByEnvironment,
    managed: (field: string) => environmentFields.includes(field),
    localKeyless: isLocalKeylessEndpoint(draft.provider, draft.endpoint),
    credential: credentialText(draft, typed),
  };
}

export function useAiTab(t: TFunction<"settings">, setStatus: (text: string) => void) {
  const [state, setState] = useState<AiTabState>(INITIAL);
  // The source of truth: actions read it between their awaits, renders receive each change.
  const latest = useRef(state);
  const marker = useRef("");
  const revision = useRef(0);
  const chatGptOperation = useRef("");
  const savedView = useRef<AiConfigurationView | null>(null);
  // The profile as last loaded or saved: Save leaves the profile alone while the draft still equals it.
  const storedProfile = useRef("");

  const change = useCallback((next: (current: AiTabState) => AiTabState) => {
    latest.current = next(latest.current);
    setState(latest.current);
  }, []);

  const errorText = useCallback((failure: unknown) => aiSettingsErrorText(t, failure), [t]);

  const snapshot = () => ({ marker: marker.current, revision: revision.current });
  const unchanged = (noted: { marker: string; revision: number }) =>
    noted.marker === marker.current && noted.revision === revision.current;

  const request = (current: AiTabState = latest.current): SaveAiConfigurationRequest =>
    draftRequest(current.draft, current.enabled, credentialText(current.draft, current.typed));

  const setChatGptOperation = (operation: string) => {
    chatGptOperation.current = operation;
    change((current) => ({ ...current, chatGptOperation: operation }));
  };

  /** Takes a view with its profile id as the one the page now edits. */
  const adoptSelected = (view: AiConfigurationView) => {
    marker.current = view.selectedProfileId ?? "";
    change((current) => ({ ...current, view, draft: { ...current.draft, profileId: marker.current } }));
  };

  const applyLoad = useCallback(
    (view: AiConfigurationView, settings: Settings) => {
      marker.current = view.selectedProfileId ?? "";
      const ai = settings.extensions?.ai;
      change((current) => ({
        ...current,
        enabled: view.enabled,
        view,
        draft: draftFromView(view),
        typed: NO_TYPED_CREDENTIALS,
        ...NO_MODELS,
        target: "model",
        limits: limitTexts(view),
        commitMessagePrompt: view.commitMessagePrompt ?? "",
        conflictResolutionPrompt: view.conflictResolutionPrompt ?? "",
        includeCommitHistory: view.includeCommitHistory,
        exclusions: (ai?.globalExclusions ?? []).join("\n"),
        usage: (ai?.usageHistory ?? []) as AiUsageRecord[],
      }));
      storedProfile.current = profileRequestText(latest.current);
    },
    [change],
  );

  /** Saves the draft; its reply becomes the view only while nothing else was chosen meanwhile. */
  const saveDraft = async (): Promise<AiConfigurationView> => {
    const noted = snapshot();
    const sentCredential = viewFacts(latest.current).credential !== "";
    const reply = await saveAiConfiguration(request());
    if (unchanged(noted)) {
      marker.current = reply.selectedProfileId ?? "";
      const profile = selectedProfile(reply);
      change((current) => ({
        ...current,
        view: reply,
        enabled: reply.enabled,
        // A stored credential leaves the page at once, the AWS fields with it.
        typed: sentCredential ? NO_TYPED_CREDENTIALS : { ...current.typed, apiKey: "" },
        draft: {
          ...current.draft,
          profileId: marker.current,
          endpoint: reply.endpoint,
          model: reply.model,
          ...commitModelFields(reply.commitMessageModel),
          openRouter: profile ? openRouterDraft(profile.openRouter) : current.draft.openRouter,
        },
      }));
      storedProfile.current = profileRequestText(latest.current);
    }
    return reply;
  };

  /**
   * Step of the window's Save: the limits, prompts and privacy, then the profile. Each is one
   * attempt of Save's, so a refused one is reported and the rest still sent. The profile is saved
   * only when the draft differs from the profile as loaded or last saved: a tab left untouched
   * stores no profile. Fields the launch environment decides stay as stored (the back end keeps
   * them); the draft's other fields are saved.
   */
  const saveStep = async (attempt: SaveAttempt): Promise<void> => {
    const current = latest.current;
    const managed = (field: string) => current.view?.environmentFields.includes(field) ?? false;
    savedView.current = null;
    for (const [field, setter, limit] of LIMIT_SETTERS) {
      if (managed(field)) continue;
      await attempt(LIMIT_LABELS[limit], () => setter(clampedLimit(limit, current.limits[limit])));
    }
    if (!managed("commitMessagePrompt")) {
      await attempt("labels.aiCommitMessagePrompt", () => setAiCommitMessagePrompt(current.commitMessagePrompt));
    }
    if (!managed("conflictResolutionPrompt")) {
      await attempt("labels.aiConflictResolutionPrompt", () =>
        setAiConflictResolutionPrompt(current.conflictResolutionPrompt),
      );
    }
    await attempt("labels.aiGroupPrivacy", () =>
      setAiPrivacySettings(current.includeCommitHistory, exclusionLines(current.exclusions)),
    );
    const untouched = profileRequestText(current) === storedProfile.current && viewFacts(current).credential === "";
    const view = await attempt("labels.aiProfile", async () => {
      if (!untouched) return saveDraft();
      const noted = snapshot();
      const reread = await getAiConfiguration(current.draft.profileId === "" ? undefined : current.draft.profileId);
      if (unchanged(noted)) change((now) => ({ ...now, view: reread }));
      return reread;
    });
    savedView.current = view ?? null;
  };

  /** After Save has read the settings back: the saved limits, prompts, switch and exclusions. */
  const afterSave = useCallback(
    (settings: Settings) => {
      const view = savedView.current;
      if (!view) return;
      change((current) => ({
        ...current,
        limits: limitTexts(view),
        commitMessagePrompt: view.commitMessagePrompt ?? "",
        conflictResolutionPrompt: view.conflictResolutionPrompt ?? "",
        includeCommitHistory: view.includeCommitHistory,
        exclusions: (settings.extensions?.ai?.globalExclusions ?? []).join("\n"),
      }));
    },
    [change],
  );

  const editDraft = useCallback(
    (edit: Partial<AiDraft>) => change((current) => ({ ...current, draft: { ...current.draft, ...edit } })),
    [change],
  );

  const edit = useCallback((fields: Partial<AiTabState>) => change((current) => ({ ...current, ...fields })), [change]);

  const chooseProvider = (provider: string) => {
    revision.current += 1;
    setStatus("");
    change((current) => ({
      ...current,
      view: current.view && { ...current.view, chatGptAccount: null, chatGptError: null },
      draft: draftWithProvider(current.draft, provider),
      typed: provider === "ChatGpt" ? NO_TYPED_CREDENTIALS : current.typed,
      ...NO_MODELS,
    }));
  };

  const chooseProfile = async (profileId: string) => {
    const profile = latest.current.view?.profiles.find((entry) => entry.id === profileId);
    if (!profile) return;
    revision.current += 1;
    marker.current = profileId;
    setStatus("");
    change((current) => ({
      ...current,
      draft: draftFromProfile(profile),
      typed: NO_TYPED_CREDENTIALS,
      ...NO_MODELS,
      target: "model",
    }));
    const noted = snapshot();
    try {
      const view = await getAiConfiguration(profileId);
      if (unchanged(noted)) change((current) => ({ ...current, view }));
    } catch (failure) {
      if (unchanged(noted)) setStatus(errorText(failure));
    }
  };

  const newProfile = () => {
    revision.current += 1;
    marker.current = "";
    setStatus("");
    change((current) => ({
      ...current,
      view: current.view && { ...current.view, chatGptAccount: null, chatGptError: null },
      draft: NEW_PROFILE,
      typed: NO_TYPED_CREDENTIALS,
      ...NO_MODELS,
      target: "model",
    }));
  };

  const deleteProfile = async () => {
    const noted = snapshot();
    const { view, draft } = latest.current;
    const profileId = draft.profileId;
    if (profileId === "") return;
    try {
      const provider = view?.profiles.find((entry) => entry.id === profileId)?.provider;
      const signOut = provider === "ChatGpt" ? await disconnectChatgpt(profileId) : null;
      const reply = await deleteAiProfile(profileId);
      await emit("ai-configuration-updated");
      if (!unchanged(noted)) return;
      revision.current += 1;
      if (signOut && !signOut.revocationConfirmed) setStatus(t("status.aiChatGptRevocationUnconfirmed"));
      marker.current = reply.selectedProfileId ?? "";
      change((current) => ({
        ...current,
        view: reply,
        enabled: reply.enabled,
        draft: draftAfterDelete(reply),
        typed: NO_TYPED_CREDENTIALS,
        ...NO_MODELS,
        target: "model",
      }));
    } catch (failure) {
      setStatus(errorText(failure));
    }
  };

  const storeKey = async () => {
    if (viewFacts(latest.current).credential === "") return;
    try {
      await saveDraft();
      change((current) => ({ ...current, typed: NO_TYPED_CREDENTIALS }));
      setStatus(t("status.aiKeyStored"));
    } catch (failure) {
      setStatus(errorText(failure));
    }
  };

  const clearKey = async () => {
    const profileId = latest.current.draft.profileId;
    try {
      const view = await clearAiApiKey(profileId === "" ? undefined : profileId);
      change((current) => ({ ...current, view, typed: { ...current.typed, apiKey: "" } }));
      setStatus(t("status.aiKeyCleared"));
    } catch (failure) {
      setStatus(errorText(failure));
    }
  };

  const listPage = async (page: number) => {
    const noted = snapshot();
    change((current) => ({ ...current, discovering: true }));
    const current = latest.current;
    try {
      const reply = await discoverAiModelsDraft(
        request(current),
        catalogueQuery(current.draft.provider, current.search, page, current.filters),
      );
      if (unchanged(noted)) {
        change((now) => ({ ...now, models: reply.models, page: reply.page, hasMore: reply.hasMore }));
      }
    } catch (failure) {
      if (unchanged(noted)) setStatus(errorText(failure));
    } finally {
      change((now) => ({ ...now, discovering: false }));
    }
  };

  const chooseModel = async (modelId: string) => {
    const current = latest.current;
    const facts = viewFacts(current);
    if (current.draft.splitCommitModel && current.target === "commitMessageModel") {
      if (!facts.managed("commitMessageModel")) editDraft({ commitMessageModel: modelId });
    } else if (!facts.managed("model")) {
      editDraft({ model: modelId });
    }
    if (current.draft.provider !== "OpenRouter") return;
    const noted = snapshot();
    change((now) => ({ ...now, discovering: true }));
    try {
      const details = await discoverAiModelDetailsDraft({ ...request(), model: modelId }, modelId);
      if (unchanged(noted)) {
        change((now) => ({
          ...now,
          models: now.models.map((entry) =>
            entry.id === modelId ? { ...entry, ...details, zeroDataRetention: entry.zeroDataRetention } : entry,
          ),
        }));
      }
    } catch (failure) {
      if (unchanged(noted)) setStatus(errorText(failure));
    } finally {
      change((now) => ({ ...now, discovering: false }));
    }
  };

  const testConnection = async () => {
    const noted = revision.current;
    change((current) => ({ ...current, testing: true }));
    try {
      const result = await testAiConnectionDraft(request());
      if (revision.current === noted) {
        const count = (result.usage?.inputTokens ?? 0) + (result.usage?.outputTokens ?? 0);
        setStatus(t("status.aiConnectionSucceeded", { count }));
      }
    } catch (failure) {
      if (revision.current === noted) setStatus(t("status.aiConnectionFailed", { message: errorText(failure) }));
    } finally {
      change((current) => ({ ...current, testing: false }));
    }
  };

  const copyDiagnostics = async () => {
    const { view, usage } = latest.current;
    try {
      if (!view) throw new Error("no configuration");
      await navigator.clipboard.writeText(diagnosticsText(view, newestFirst(usage)));
      setStatus(t("status.aiDiagnosticsCopied"));
    } catch {
      setStatus(t("status.aiDiagnosticsCopyFailed"));
    }
  };

  const clearUsage = async () => {
    try {
      await clearAiUsageHistory();
      change((current) => ({ ...current, usage: [] }));
      setStatus(t("status.aiUsageHistoryCleared"));
    } catch (failure) {
      setStatus(errorText(failure));
    }
  };

  const connectOpenRouter = async () => {
    change((current) => ({ ...current, openRouterConnecting: true }));
    setStatus(t("status.aiOpenRouterConnecting"));
    try {
      await saveDraft();
      const noted = snapshot();
      const view = await connectOpenrouter(t("notes.aiOpenRouterOAuthCallback"));
      if (unchanged(noted)) {
        adoptSelected(view);
        change((current) => ({ ...current, typed: NO_TYPED_CREDENTIALS }));
        setStatus(t("status.aiOpenRouterConnected"));
      }
    } catch (failure) {
      setStatus(t("status.aiOpenRouterConnectionFailed", { message: errorText(failure) }));
    } finally {
      change((current) => ({ ...current, openRouterConnecting: false }));
    }
  };

  /**
   * A view after a sign-in or sign-out: its models, the switch with them (a hidden commit model
   * would be saved as none), and no catalogue of the account that was.
   */
  const takeAccountView = (view: AiConfigurationView) =>
    change((current) => ({
      ...current,
      view,
      draft: { ...current.draft, model: view.model, ...commitModelFields(view.commitMessageModel) },
      ...NO_MODELS,
    }));

  const signInChatGpt = async (reconsent: boolean) => {
    revision.current += 1;
    const noted = revision.current;
    const operationId = makeOperationId("chatgpt-");
    setChatGptOperation(operationId);
    const ours = () => revision.current === noted && chatGptOperation.current === operationId;
    try {
      const saved = await saveDraft();
      if (chatGptOperation.current !== operationId) return;
      const profile = snapshot();
      const view = await connectChatgpt(saved.selectedProfileId, reconsent, t("notes.aiChatGptCallback"), operationId);
      if (unchanged(profile)) {
        takeAccountView(view);
        if (view.chatGptAccount?.signedIn && view.chatGptAccount.planEnabled) {
          await showPlanNotice(view);
          if (unchanged(profile)) {
            const configuration = {
              profileId: view.selectedProfileId,
              provider: "ChatGpt",
              endpoint: OPENAI_API_BASE,
              model: view.model,
              reasoningPreference: latest.current.draft.reasoningPreference,
              apiStyle: "Responses",
            } as SaveAiConfigurationRequest;
            const page: AiModelPage = await discoverAiModelsDraft(configuration, firstPageQuery());
            if (unchanged(profile)) {
              change((current) => ({ ...current, models: page.models, page: page.page, hasMore: page.hasMore }));
            }
          }
        }
      }
      await emit("ai-configuration-updated");
      if (ours()) setStatus(t("status.aiChatGptConnected"));
    } catch (failure) {
      if (ours()) setStatus(errorText(failure));
    } finally {
      if (chatGptOperation.current === operationId) setChatGptOperation("");
    }
  };

  const cancelChatGpt = async () => {
    const operationId = chatGptOperation.current;
    setChatGptOperation("");
    try {
      await cancelAiOperation(operationId);
    } catch (failure) {
      if (aiErrorCode(failure) !== "operationNotFound") setStatus(errorText(failure));
    }
  };

  const disconnectChatGpt = async () => {
    revision.current += 1;
    const profileId = latest.current.draft.profileId;
    setChatGptOperation(`disconnect-${profileId}`);
    const noted = snapshot();
    try {
      const result = await disconnectChatgpt(profileId);
      if (unchanged(noted)) {
        setStatus(
          result.revocationConfirmed ? t("status.aiChatGptDisconnected") : t("status.aiChatGptRevocationUnconfirmed"),
        );
      }
      await emit("ai-configuration-updated");
    } catch (failure) {
      setStatus(errorText(failure));
    }
    try {
      const view = await getAiConfiguration(profileId);
      if (unchanged(noted)) {
        takeAccountView(view);
      }
    } catch (failure) {
      setStatus(errorText(failure));
    }
    setChatGptOperation("");
  };

  // Another window or instance changed the AI configuration: read the edited profile again, unless
  // the user has moved on from what the reply would describe.
  useEffect(() => {
    let open = true;
    let latestEvent = 0;
    const refresh = async () => {
      const profileId = latest.current.draft.profileId;
      if (profileId === "") return;
      const event = ++latestEvent;
      const noted = snapshot();
      const applies = () => open && event === latestEvent && unchanged(noted);
      try {
        const view = await getAiConfiguration(profileId);
        if (applies() && view.provider === latest.current.draft.provider) change((current) => ({ ...current, view }));
      } catch (failure) {
        if (applies()) setStatus(errorText(failure));
      }
    };
    const unlisten = [
      listen("ai-configuration-updated", () => void refresh()),
      listen("instance-settings-updated", () => void refresh()),
    ];
    return () => {
      open = false;
      unlisten.forEach((stop) => stop());
      // Typed credentials do not outlive the page.
      latest.current = { ...latest.current, typed: NO_TYPED_CREDENTIALS };
    };
  }, [change, errorText, setStatus]);

  return {
    state,
    facts: viewFacts(state),
    applyLoad,
    saveStep,
    afterSave,
    editDraft,
    edit,
    chooseProvider,
    chooseProfile,
    newProfile,
    deleteProfile,
    storeKey,
    clearKey,
    listPage,
    chooseModel,
    testConnection,
    copyDiagnostics,
    clearUsage,
    connectOpenRouter,
    signInChatGpt,
    cancelChatGpt,
    disconnectChatGpt,
  };
}

export type AiTab = ReturnType<typeof useAiTab>;
