// The AI tab of the settings window: the profile and its provider, then reasoning and the connection
// test, the request limits, privacy and the usage history.
import type { TFunction } from "i18next";
import type { AiReasoningPreference } from "../../../shared/backend/ai-types";
import { Button, Info, Row, Section, Select, Switch, Warning } from "../controls";
import { managedNote, NumberField, TextArea } from "./ai-controls";
import { clampedLimit, exceedsContextWarning, onlyDigits, type LimitField } from "./ai-limits";
import { AiProviderDetails } from "./AiProviderDetails";
import { AiProviderSection } from "./AiProviderSection";
import { AiUsageHistory } from "./AiUsageHistory";
import { effectiveCapability, REASONING_CHOICES, reasoningAllowed } from "./model-catalogue";
import type { AiTab as AiTabController } from "./use-ai-tab";

interface Props {
  ai: AiTabController;
  t: TFunction<"settings">;
  saving: boolean;
}

function ReasoningSection({ ai, t }: Props) {
  const { state, facts } = ai;
  const { draft } = state;
  const capability = effectiveCapability(state.view, draft);
  const canTest =
    !state.testing &&
    draft.endpoint.trim() !== "" &&
    draft.model.trim() !== "" &&
    (facts.localKeyless || facts.credential !== "" || facts.keyStored || facts.chatGptPlanUsable);
  const levelText = (level: string) => t(`options.aiReasoning${level}`);
  return (
    <Section title={t("labels.aiGroupAdvanced")}>
      <Row label={t("labels.aiReasoning")} note={t("notes.aiReasoning")}>
        <Select
          label={t("labels.aiReasoning")}
          value={draft.reasoningPreference}
          choices={REASONING_CHOICES.map(([value, text]) => ({
            value,
            text: t(`options.${text}`),
            disabled: !reasoningAllowed(capability, value),
          }))}
          onChange={(value) => ai.editDraft({ reasoningPreference: value as AiReasoningPreference })}
        />
        {capability.status === "unsupported" && <Warning>{t("notes.aiReasoningUnsupported")}</Warning>}
        {capability.status === "accepted" && <Info>{t("notes.aiReasoningAccepted")}</Info>}
        {capability.status === "supported" && (
          <Info>{t("notes.aiReasoningSupported", { levels: capability.levels.map(levelText).join(", ") })}</Info>
        )}
      </Row>
      <Row label={t("labels.aiConnection")}>
        <Button disabled={!canTest} onClick={() => void ai.testConnection()}>
          {state.testing ? t("actions.testingAi") : t("actions.testAi")}
        </Button>
      </Row>
      <Row
        label={t("labels.aiCommitMessagePrompt")}
        note={managedNote(t, facts.managed("commitMessagePrompt"), t("notes.aiCommitMessagePrompt"))}
      >
        <TextArea
          label={t("labels.aiCommitMessagePrompt")}
          rows={5}
          value={state.commitMessagePrompt}
          disabled={facts.managed("commitMessagePrompt")}
          onChange={(commitMessagePrompt) => ai.edit({ commitMessagePrompt })}
        />
      </Row>
      <Row
        label={t("labels.aiConflictResolutionPrompt")}
        note={managedNote(t, facts.managed("conflictResolutionPrompt"), t("notes.aiConflictResolutionPrompt"))}
      >
        <TextArea
          label={t("labels.aiConflictResolutionPrompt")}
          rows={5}
          value={state.conflictResolutionPrompt}
          disabled={facts.managed("conflictResolutionPrompt")}
          onChange={(conflictResolutionPrompt) => ai.edit({ conflictResolutionPrompt })}
        />
      </Row>
    </Section>
  );
}

function LimitRow({
  ai,
  t,
  field,
  label,
  managedAs,
  note,
}: Props & {
  field: LimitField;
  label: string;
  managedAs: string;
  note: string;
}) {
  const value = ai.state.limits[field];
  const set = (text: string) => ai.edit({ limits: { ...ai.state.limits, [field]: text } });
  const context = field === "commitContextKib" || field === "conflictContextKib";
  return (
    <Row
      label={t(`labels.${label}`)}
      note={managedNote(
        t,
        ai.facts.managed(managedAs),
        <>
          {note}
          {context && exceedsContextWarning(value) && <Warning>{t("notes.aiContextLimitWarning")}</Warning>}
        </>,
      )}
    >
      <NumberField
        label={t(`labels.${label}`)}
        value={value}
        disabled={ai.facts.managed(managedAs)}
        onChange={(text) => set(onlyDigits(text))}
        onBlur={() => set(String(clampedLimit(field, ai.state.limits[field])))}
      />
    </Row>
  );
}

function LimitsSection(props: Props) {
  const { t, ai } = props;
  const chatGpt = ai.state.draft.provider === "ChatGpt";
  return (
    <Section title={t("labels.aiGroupContextLimits")}>
      <LimitRow
        {...props}
        field="commitContextKib"
        label="aiCommitContextLimit"
        managedAs="commitContextLimitKib"
        note={`${t("notes.aiContextLimit")} ${t("notes.aiCommitContextLimit")}`}
      />
      <LimitRow
        {...props}
        field="conflictContextKib"
        label="aiConflictContextLimit"
        managedAs="conflictContextLimitKib"
        note={t("notes.aiContextLimit")}
      />
      {chatGpt ? (
        <Info>{t("notes.aiChatGptOutputLimit")}</Info>
      ) : (
        <>
          <LimitRow
            {...props}
            field="commitMaxTokens"
            label="aiCommitMessageMaxTokens"
            managedAs="commitMessageMaxTokens"
            note={t("notes.aiOutputTokens")}
          />
          <LimitRow
            {...props}
            field="conflictMaxTokens"
            label="aiConflictResolutionMaxTokens"
            managedAs="conflictResolutionMaxTokens"
            note={t("notes.aiOutputTokens")}
          />
        </>
      )}
    </Section>
  );
}

function PrivacySection({ ai, t }: Props) {
  return (
    <Section title={t("labels.aiGroupPrivacy")} note={t("notes.aiPrivacy")}>
      <Row note={managedNote(t, ai.facts.managed("includeCommitHistory"))}>
        <Switch
          label={t("labels.aiIncludeCommitHistory")}
          checked={ai.state.includeCommitHistory}
          disabled={ai.facts.managed("includeCommitHistory")}
          onChange={(includeCommitHistory) => ai.edit({ includeCommitHistory })}
        />
      </Row>
      <Row label={t("labels.aiGlobalExclusions")} note={t("notes.aiGlobalExclusions")}>
        <TextArea
          label={t("labels.aiGlobalExclusions")}
          rows={4}
          placeholder={t("placeholders.aiGlobalExclusions")}
          value={ai.state.exclusions}
          onChange={(exclusions) => ai.edit({ exclusions })}
        />
      </Row>
    </Section>
  );
}

export function AiTab(props: Props) {
  const disabled = props.ai.state.draft.provider === "Disabled";
  return (
    <>
      <AiProviderSection {...props} />
      {!disabled && (
        <>
          <AiProviderDetails ai={props.ai} t={props.t} />
          <ReasoningSection {...props} />
          <LimitsSection {...props} />
        </>
      )}
      <PrivacySection {...props} />
      <AiUsageHistory ai={props.ai} t={props.t} />
    </>
  );
}
