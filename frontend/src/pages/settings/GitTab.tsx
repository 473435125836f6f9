import type { TFunction } from "i18next";
import type { BackendMode, ExternalDiffTool } from "../../shared/backend";
import { Button, Info, NumberField, Row, Section, Select, Switch, TextField, Warning, type Choice } from "./controls";
import {
  AUTO_FETCH_MINUTES,
  coerceSubjectLength,
  diffToolNeedsPath,
  digitsOnly,
  type GitKeyField,
} from "./settings-model";
import { useDiffToolProblem } from "./use-diff-tool-problem";
import type { SettingsController } from "./use-settings-controller";

/** The choices of the global Git selects, each value in the order the tab lists it. */
export function gitChoices(
  t: TFunction<"settings">,
): Record<Exclude<GitKeyField, "coreEditor" | "credentialHelper">, Choice[]> {
  const boolean = [
    { value: "", text: t("options.booleanDefault") },
    { value: "true", text: t("options.booleanTrue") },
    { value: "false", text: t("options.booleanFalse") },
  ];
  return {
    coreAutocrlf: [
      { value: "", text: t("options.lineEndingsDefault") },
      { value: "false", text: t("options.lineEndingsFalse") },
      { value: "input", text: t("options.lineEndingsInput") },
      { value: "true", text: t("options.lineEndingsTrue") },
    ],
    pullRebase: [
      { value: "", text: t("options.pullRebaseDefault") },
      { value: "false", text: t("options.pullRebaseFalse") },
      { value: "true", text: t("options.pullRebaseTrue") },
      { value: "merges", text: t("options.pullRebaseMerges") },
      { value: "interactive", text: t("options.pullRebaseInteractive") },
    ],
    pullFf: [
      { value: "", text: t("options.pullFastForwardDefault") },
      { value: "true", text: t("options.pullFastForwardTrue") },
      { value: "false", text: t("options.pullFastForwardFalse") },
      { value: "only", text: t("options.pullFastForwardOnly") },
    ],
    pullAutostash: boolean,
    fetchPrune: boolean,
    submoduleRecurse: boolean,
    pushDefault: [
      { value: "", text: t("options.pushDefaultDefault") },
      { value: "simple", text: t("options.pushDefaultSimple") },
      { value: "current", text: t("options.pushDefaultCurrent") },
      { value: "upstream", text: t("options.pushDefaultUpstream") },
      { value: "nothing", text: t("options.pushDefaultNothing") },
      { value: "matching", text: t("options.pushDefaultMatching") },
    ],
    pushAutoSetupRemote: boolean,
  };
}

export function diffToolName(t: TFunction<"settings">, tool: ExternalDiffTool): string {
  if (tool === "Other") return t("options.diffToolNone");
  if (tool === "VsCode") return t("options.vsCode");
  if (tool === "VsCodium") return t("options.vsCodium");
  return tool;
}

export function GitTab({ controller }: { controller: SettingsController }) {
  const t: TFunction<"settings"> = controller.t;
  const { data, update } = controller;
  const { form, facts } = data;
  const choices = gitChoices(t);
  const gitSelect = (field: keyof typeof choices, label: string, key: string, note?: string) => (
    <Row label={label} configKey={key} note={note}>
      <Select label={label} value={form[field]} choices={choices[field]} onChange={(value) => update(field, value)} />
    </Row>
  );

  return (
    <>
      <Section title={t("labels.gitGroupRuntime")} note={t("notes.gitOptions")}>
        <Row label={t("labels.gitBackendMode")}>
          <Select
            label={t("labels.gitBackendMode")}
            value={form.backendMode}
            choices={[
              { value: "Default", text: t("options.backendDefault") },
              { value: "GitCliOnly", text: t("options.backendGitCli") },
            ]}
            onChange={(value) => update("backendMode", value as BackendMode)}
          />
        </Row>
        <Row
          label={t("labels.gitExecutable")}
          note={
            <>
              {t("notes.gitExecutable")}
              {facts.gitVersion !== "" && (
                <div className="settings-window__version">
                  {t("labels.gitVersion")}
                  {facts.gitVersion}
                </div>
              )}
            </>
          }
        >
          <div className="settings-window__field-with-button">
            <TextField
              label={t("labels.gitExecutable")}
              value={form.gitExecutablePath}
              placeholder={t("placeholders.gitExecutable")}
              onChange={(value) => update("gitExecutablePath", value, "gitExecutable")}
            />
            <Button onClick={() => void controller.browseGitExecutable()}>{t("actions.browse")}</Button>
          </div>
          <Button onClick={() => void controller.resetGitExecutable()}>{t("actions.resetGitExecutable")}</Button>
        </Row>
      </Section>

      <Section title={t("labels.gitGroupPelmorBehaviour")}>
        <Row label={t("labels.autoFetch")} note={t("notes.autoFetch")}>
          <Select
            label={t("labels.autoFetch")}
            value={String(form.autoFetchIntervalMinutes)}
            choices={AUTO_FETCH_MINUTES.map((minutes) => ({
              value: String(minutes),
              text: minutes === 0 ? t("options.autoFetchOff") : t("options.autoFetchMinutes", { count: minutes }),
            }))}
            onChange={(value) => update("autoFetchIntervalMinutes", Number(value))}
          />
        </Row>
        <Row label={t("labels.pushBehaviour")}>
          <Switch
            label={t("switches.followTags")}
            checked={form.pushFollowTags}
            onChange={(checked) => update("pushFollowTags", checked)}
          />
        </Row>
        <Row label={t("labels.commitMessageRecommendedLength")} note={t("notes.commitMessageRecommendedLength")}>
          <NumberField
            label={t("labels.commitMessageRecommendedLength")}
            value={form.commitMessageRecommendedLength}
            min={0}
            step={1}
            onChange={(value) =>
              update("commitMessageRecommendedLength", digitsOnly(form.commitMessageRecommendedLength, value))
            }
            onBlur={() =>
              update("commitMessageRecommendedLength", String(coerceSubjectLength(form.commitMessageRecommendedLength)))
            }
          />
        </Row>
      </Section>

      <Section title={t("labels.gitGroupCore")} note={t("notes.gitConfiguration")}>
        <Row label={t("labels.gitEditor")} configKey="core.editor">
          <TextField
            label={t("labels.gitEditor")}
            value={form.coreEditor}
            placeholder={t("placeholders.gitEditor")}
            onChange={(value) => update("coreEditor", value)}
          />
        </Row>
        {gitSelect("coreAutocrlf", t("labels.lineEndings"), "core.autocrlf", t("notes.lineEndings"))}
        <Row label={t("labels.fileMode")} configKey="core.fileMode">
          <Switch
            label={t("switches.trackFilePermissions")}
            checked={form.fileMode}
            onChange={(checked) => update("fileMode", checked)}
          />
        </Row>
      </Section>

      <Section title={t("labels.gitGroupSetup")}>
        <Row label={t("labels.credentialHelper")} configKey="credential.helper" note={t("notes.credentialHelper")}>
          <TextField
            label={t("labels.credentialHelper")}
            value={form.credentialHelper}
            placeholder={t("placeholders.credentialHelper")}
            onChange={(value) => update("credentialHelper", value)}
          />
        </Row>
        <Row label={t("labels.defaultBranch")} configKey="init.defaultBranch">
          <TextField
            label={t("labels.defaultBranch")}
            value={form.defaultBranch}
            placeholder={t("placeholders.defaultBranch")}
            onChange={(value) => update("defaultBranch", value)}
          />
        </Row>
      </Section>

      <Section title={t("labels.gitGroupTools")}>
        <DiffToolRows controller={controller} />
        <Row label={t("labels.gpgProgram")} configKey="gpg.program" note={t("notes.gpgProgram")}>
          <div className="settings-window__field-with-button">
            <TextField
              label={t("labels.gpgProgram")}
              value={form.gpgProgram}
              placeholder={t("placeholders.gpgProgram")}
              onChange={(value) => update("gpgProgram", value, "gpgProgram")}
            />
            <Button onClick={() => void controller.browseGpgProgram()}>{t("actions.browse")}</Button>
          </div>
        </Row>
        <Row label={t("labels.gpgKeyserverVerification")} note={t("notes.gpgKeyserverVerification")}>
          <Switch
            label={t("switches.gpgKeyserverVerification")}
            checked={form.gpgKeyserverVerificationEnabled}
            onChange={(checked) => update("gpgKeyserverVerificationEnabled", checked)}
          />
        </Row>
      </Section>

      <Section title={t("labels.gitGroupSync")}>
        {gitSelect("pullRebase", t("labels.pullRebase"), "pull.rebase")}
        {gitSelect("pullFf", t("labels.pullFastForward"), "pull.ff")}
        {gitSelect("pullAutostash", t("labels.pullAutostash"), "pull.autostash")}
        {gitSelect("fetchPrune", t("labels.fetchBehaviour"), "fetch.prune")}
        {gitSelect("submoduleRecurse", t("labels.submoduleRecurse"), "submodule.recurse")}
        {gitSelect("pushDefault", t("labels.pushDefault"), "push.default")}
        {gitSelect("pushAutoSetupRemote", t("labels.pushUpstream"), "push.autoSetupRemote")}
      </Section>
    </>
  );
}

function DiffToolRows({ controller }: { controller: SettingsController }) {
  const t: TFunction<"settings"> = controller.t;
  const { data, update } = controller;
  const { form, facts } = data;
  const tool = form.diffTool;
  const others = facts.diffTools.filter((candidate) => candidate !== "Other").map((name) => diffToolName(t, name));
  const needsPath = diffToolNeedsPath(facts.platform, tool);
  const problem = useDiffToolProblem(tool);
  return (
    <>
      <Row label={t("labels.diffTool")} configKey="diff.tool / merge.tool">
        <Select
          label={t("labels.diffTool")}
          value={tool}
          choices={facts.diffTools.map((name) => ({ value: name, text: diffToolName(t, name) }))}
          onChange={(value) => void controller.chooseDiffTool(value as ExternalDiffTool)}
        />
        {tool === "Other" && (
          <Warning>
            {t("notes.diffToolNotConfigured")}
            {others.length > 0 && t("notes.diffToolSuggestion", { tools: others.join(", ") })}
          </Warning>
        )}
        {problem !== null && <Warning>{t("notes.diffToolMissing", { reason: problem })}</Warning>}
        {(tool === "VsCode" || tool === "VsCodium") && (
          <Info>{t("notes.vscodeMergeEditor", { tool: diffToolName(t, tool) })}</Info>
        )}
      </Row>
      {needsPath && (
        <Row label={t("labels.diffToolExecutable")} note={t("notes.toolPathSearch")}>
          <div className="settings-window__field-with-button">
            <TextField
              label={t("labels.diffToolExecutable")}
              value={form.diffToolPath}
              placeholder={t("placeholders.diffToolPath", { tool })}
              onChange={(value) => update("diffToolPath", value, "diffToolPath")}
            />
            <Button onClick={() => void controller.browseDiffToolPath()}>{t("actions.browse")}</Button>
          </div>
          {form.diffToolPath === "" && <Warning>{t("notes.toolPathMissing", { tool })}</Warning>}
        </Row>
      )}
    </>
  );
}
