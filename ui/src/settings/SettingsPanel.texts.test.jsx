import { act, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, expect, it } from 'vitest'
import { installFakeBridge } from '../testing/fakeBridge.js'
import { LanguageProvider, useLanguage } from '../i18n/LanguageProvider.jsx'
import { MESSAGES } from '../i18n/messages/index.js'
import { SettingsPanel } from './SettingsPanel.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

let bridge

afterEach(() => bridge?.remove())

const MONITORS = [
  { devicePath: 'HDMI-1', displayName: 'Monitor 1', logicalIndex: 1, width: 1920, height: 1080 },
  { devicePath: 'DP-2', displayName: 'Monitor 2', logicalIndex: 2, width: 2560, height: 1440 },
]

function Switcher() {
  const { setLang } = useLanguage()
  return ['ko', 'en', 'ja', 'zh'].map((lang) => (
    <button key={lang} type="button" data-lang={lang} onClick={() => setLang(lang)} />
  ))
}

function renderPanel() {
  render(
    <LanguageProvider initialLanguage="en">
      <Switcher />
      <SettingsPanel settings={{ language: 'en' }} monitorSummaries={MONITORS} onChange={() => {}} />
    </LanguageProvider>,
  )
}

const switchTo = (lang) => act(async () => fireEvent.click(document.querySelector(`[data-lang="${lang}"]`)))
const applyButton = () => screen.getByRole('button', { name: MESSAGES.en['settings.lockscreenApplyBtn'] })
// The row's note: the line under "Apply to lock screen now".
const lockNote = () =>
  [...document.querySelectorAll('.settings-row')]
    .find((row) => row.contains(document.querySelector('.settings-row .btn.ghost')))
    .querySelector('small').textContent

// [outcome, command answer, the note in each language]
it.each([
  ['applied', () => true, (m) => m['settings.lockscreenApplied']],
  ['nothing to apply', () => false, (m) => m['settings.lockscreenApplyNoTarget']],
  [
    'a failure',
    () => Promise.reject('{"code":"UNKNOWN_CODE_X"}'),
    (m) => `${m['settings.lockscreenApplyFailed']} ${m['errors.UNKNOWN']}`,
  ],
])('words the lock-screen note (%s) in the language chosen after it', async (_, answer, note) => {
  bridge = installFakeBridge({ apply_lock_screen_now: answer })
  renderPanel()
  await act(async () => fireEvent.click(applyButton()))
  expect(lockNote()).toBe(note(MESSAGES.en))
  for (const lang of ['ko', 'ja', 'zh', 'en']) {
    await switchTo(lang)
    expect(lockNote(), lang).toBe(note(MESSAGES[lang]))
  }
})

it('keeps the monitor names as the desktop gives them, in every language', async () => {
  bridge = installFakeBridge({})
  renderPanel()
  for (const lang of ['ko', 'ja', 'zh', 'en']) {
    await switchTo(lang)
    const lines = [...document.querySelectorAll('.settings-monitors li')].map((line) => line.textContent)
    expect(lines, lang).toEqual(['1. Monitor 1 1920×1080', '2. Monitor 2 2560×1440'])
  }
})
