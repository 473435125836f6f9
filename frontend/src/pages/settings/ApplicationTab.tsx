import type { TFunction } from "i18next";
import type {
  AvatarProvider,
  CommitDateMode,
  LinuxGraphicsMode,
  RepoOpenBehaviour,
  RowStriping,
  ThemeMode,
} from "../../shared/backend";
import { normalizeTextScale, TEXT_SCALES } from "../../shared/text-scale";
import { Button, Info, NumberField, Row, Section, Select, Slider, Switch, TextField, type Choice } from "./controls";
import { coerceErrorDelay, digitsOnly, MINIMUM_ERROR_DELAY_MS } from "./settings-model";
import type { SettingsController } from "./use-settings-controller";

const scaleKey = (scale: number) => String(scale).replace(".", "_");

export function ApplicationTab({ controller }: { controller: SettingsController }) {
  const t: TFunction<"settings"> = controller.t;
  const { data, update } = controller;
  const { form, facts } = data;
  const linux = facts.platform === "linux";
  const aiSwitchManaged = controller.ai.state.view?.environmentFields.includes("enabled") ?? false;

  const terminalChoices: Choice[] = facts.terminalOptions.map((option) => ({
    value: option.id,
    text:
      option.id === "auto"
        ? t("options.linuxTerminalAuto")
        : option.id === "custom"
          ? t("options.linuxTerminalCustom")
          : option.label,
  }));
  const clonePlaceholder =
    facts.platform === "windows"
      ? t("placeholders.defaultCloneDestinationWindows")
      : t("placeholders.defaultCloneDestinationLinux");
  const scalePosition = Math.max(0, TEXT_SCALES.indexOf(normalizeTextScale(form.uiTextScale)));

  return (
    <>
      <Section title={t("labels.appGroupGeneral")}>
        <Row label={t("labels.openRepositories")} note={t("notes.repoOpenBehaviour")}>
          <Select
            label={t("labels.openRepositories")}
            value={form.repoOpenBehaviour}
            choices={[
              { value: "Ask", text: t("options.repoOpenAsk") },
              { value: "ExistingWindow", text: t("options.repoOpenExisting") },
              { value: "NewWindow", text: t("options.repoOpenNew") },
            ]}
            onChange={(value) => update("repoOpenBehaviour", value as RepoOpenBehaviour)}
          />
        </Row>
        <Row label={t("labels.errorMessages")} note={t("notes.persistentErrorToasts")}>
          <Switch
            label={t("switches.persistentErrorToasts")}
            checked={form.persistentErrorToasts}
            onChange={(checked) => update("persistentErrorToasts", checked)}
          />
        </Row>
        <Row label={t("labels.errorToastClearDelayMs")} note={t("notes.errorToastClearDelayMs")}>
          <NumberField
            label={t("labels.errorToastClearDelayMs")}
            value={form.errorToastClearDelayMs}
            min={MINIMUM_ERROR_DELAY_MS}
            step={500}
            disabled={form.persistentErrorToasts}
            onChange={(value) => update("errorToastClearDelayMs", digitsOnly(form.errorToastClearDelayMs, value))}
            onBlur={() => update("errorToastClearDelayMs", String(coerceErrorDelay(form.errorToastClearDelayMs)))}
          />
        </Row>
        {linux && (
          <Row label={t("labels.terminal")} note={t("notes.linuxTerminal")}>
            <Select
              label={t("labels.terminal")}
              value={form.linuxTerminalEmulator}
              choices={terminalChoices}
              onChange={(value) => update("linuxTerminalEmulator", value)}
            />
            {form.linuxTerminalEmulator === "custom" && (
              <TextField
                label={t("options.linuxTerminalCustom")}
                value={form.linuxTerminalCustomCommand}
                placeholder={t("placeholders.linuxTerminalCustomCommand")}
                onChange={(value) => update("linuxTerminalCustomCommand", value)}
              />
            )}
          </Row>
        )}
        <Row label={t("labels.cloneDestination")}>
          <div className="settings-window__field-with-button">
            <TextField
              label={t("labels.cloneDestination")}
              value={form.defaultCloneDir}
              placeholder={clonePlaceholder}
              onChange={(value) => update("defaultCloneDir", value)}
            />
            <Button onClick={() => void controller.browseCloneDir()}>{t("actions.browse")}</Button>
          </div>
        </Row>
        <UpdatesRows controller={controller} />
      </Section>

      <Section title={t("labels.appGroupAppearance")}>
        <Row label={t("labels.theme")}>
          <Select
            label={t("labels.theme")}
            value={form.themeMode}
            choices={[
              { value: "System", text: t("options.themeSystem") },
              { value: "Light", text: t("options.themeLight") },
              { value: "Dark", text: t("options.themeDark") },
            ]}
            onChange={(value) => update("themeMode", value as ThemeMode)}
          />
        </Row>
        <Row label={t("labels.textScale")}>
          <Slider
            label={t("labels.textScale")}
            position={scalePosition}
            positions={TEXT_SCALES.length}
            shown={t(`options.textScale.${scaleKey(TEXT_SCALES[scalePosition])}`)}
            onChange={(position) => controller.setTextScale(TEXT_SCALES[position])}
          />
        </Row>
        <Row label={t("labels.avatars")}>
          <Select
            label={t("labels.avatars")}
            value={form.avatarProvider}
            choices={[
              { value: "Libravatar", text: t("options.avatarLibravatar") },
              { value: "Off", text: t("options.avatarDisabled") },
            ]}
            onChange={(value) => update("avatarProvider", value as AvatarProvider)}
          />
          <Switch
            label={t("switches.platformAvatars")}
            checked={form.tryPlatformFirst}
            disabled={form.avatarProvider === "Off"}
            onChange={(checked) => update("tryPlatformFirst", checked)}
          />
        </Row>
      </Section>

      <Section title={t("labels.appGroupViews")}>
        <Row label={t("labels.diffPanel")}>
          <Switch
            label={t("switches.wrapDiffLines")}
            checked={form.wrapDiffLines}
            onChange={(checked) => update("wrapDiffLines", checked)}
          />
        </Row>
        <Row label={t("labels.commitLogDate")}>
          <Select
            label={t("labels.commitLogDate")}
            value={form.commitDateMode}
            choices={[
              { value: "AuthorDate", text: t("options.commitDateAuthor") },
              { value: "CommitterDate", text: t("options.commitDateCommitter") },
            ]}
            onChange={(value) => update("commitDateMode", value as CommitDateMode)}
          />
        </Row>
        <Row label={t("labels.rowStriping")} note={t("notes.rowStriping")}>
          <Select
            label={t("labels.rowStriping")}
            value={form.rowStriping}
            choices={[
              { value: "Off", text: t("options.rowStripingOff") },
              { value: "Subtle", text: t("options.rowStripingSubtle") },
              { value: "Strong", text: t("options.rowStripingStrong") },
            ]}
            onChange={(value) => update("rowStriping", value as RowStriping)}
          />
        </Row>
        <Row label={t("labels.layout")}>
          <Button onClick={() => void controller.resetPanelLayout()}>{t("actions.resetLayout")}</Button>
        </Row>
      </Section>

      <Section title={t("labels.appGroupExperimental")}>
        <Row label={t("labels.localCopy")} note={t("notes.localCopyExperimental")}>
          <Switch
            label={t("switches.enableLocalCopy")}
            checked={form.enableLocalCopy}
            onChange={(checked) => update("enableLocalCopy", checked)}
          />
        </Row>
        <Row note={aiSwitchManaged ? t("notes.aiEnvironmentManaged") : t("notes.aiExperimental")}>
          <Switch
            label={t("labels.aiEnabled")}
            checked={controller.ai.state.enabled}
            disabled={aiSwitchManaged}
            onChange={(enabled) => controller.ai.edit({ enabled })}
          />
        </Row>
      </Section>

      <Section title={t("labels.appGroupDiagnostics")}>
        <Row label={t("labels.resultLog")}>
          <Button onClick={() => void controller.openResultLog()}>{t("actions.openResultLog")}</Button>
          <Switch
            label={t("labels.openAtLaunch")}
            checked={form.showResultLog}
            onChange={(checked) => update("showResultLog", checked)}
          />
        </Row>
        {linux && (
          <Row label={t("labels.graphicsMode")} note={t("notes.linuxGraphics")}>
            <Select
              label={t("labels.graphicsMode")}
              value={form.linuxGraphicsMode}
              choices={[
                { value: "Auto", text: t("options.graphicsAuto") },
                { value: "Safe", text: t("options.graphicsSafe") },
                { value: "Native", text: t("options.graphicsNative") },
              ]}
              onChange={(value) => update("linuxGraphicsMode", value as LinuxGraphicsMode)}
            />
          </Row>
        )}
        {facts.configFilePath !== "" && (
          <div className="settings-window__path-line">
            <span>
              {t("labels.configFile")}
              <code>{facts.configFilePath}</code>
            </span>
            <Button
              title={t("actions.openConfigFolder")}
              disabled={facts.configFolderPath === ""}
              onClick={() => void controller.openConfigFolder()}
            >
              <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
                <path fill="currentColor" d="M1.5 3h4l1.5 1.5h7.5v8.5h-13z" />
              </svg>
            </Button>
          </div>
        )}
        {facts.buildVersion !== "" && (
          <div className="settings-window__path-line">
            {t("labels.buildVersion")}
            {facts.buildVersion}
          </div>
        )}
      </Section>
    </>
  );
}

function UpdatesRows({ controller }: { controller: SettingsController }) {
  const t: TFunction<"settings"> = controller.t;
  const { data, update } = controller;
  const { form, facts } = data;
  if (facts.updateChannel === "SystemManaged") {
    return (
      <Row label={t("labels.updates")}>
        <Info>{t("notes.updatesManaged")}</Info>
      </Row>
    );
  }
  const store = facts.updateChannel === "MicrosoftStore";
  return (
    <>
      <Row label={t("labels.updates")} note={store ? t("notes.updatesMicrosoftStore") : t("notes.autoUpdates")}>
        <Switch
          label={t("switches.autoCheckUpdates")}
          checked={form.autoCheckForUpdatesOnLaunch}
          onChange={(checked) => update("autoCheckForUpdatesOnLaunch", checked)}
        />
      </Row>
      {!store && (
        <Row label={t("labels.updateFeedUrl")} note={t("notes.updateEndpoint")}>
          <TextField
            label={t("labels.updateFeedUrl")}
            value={form.updateEndpoint}
            inputMode="url"
            onChange={(value) => update("updateEndpoint", value)}
          />
        </Row>
      )}
    </>
  );
}
