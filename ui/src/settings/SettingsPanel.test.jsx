import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { MESSAGES } from '../i18n/messages/index.js'

vi.mock('../api/commands.js', () => ({
  applyLockScreenNow: vi.fn(),
  openCacheFolder: vi.fn(),
}))

const { applyLockScreenNow } = await import('../api/commands.js')
const { SettingsPanel } = await import('./SettingsPanel.jsx')

async function applyIn(lang) {
  render(
    <LanguageProvider initialLanguage={lang}>
      <SettingsPanel settings={{ lockscreenEnabled: true }} monitorSummaries={[]} />
    </LanguageProvider>,
  )
  await userEvent.click(screen.getByRole('button', { name: MESSAGES[lang]['settings.lockscreenApplyBtn'] }))
}

describe('Apply to the lock screen now', () => {
  afterEach(() => vi.resetAllMocks())

  it.each(['ko', 'en', 'ja', 'zh'])(
    'says in %s that the lock screen shows its own picture, neither "no wallpaper yet" nor a failure',
    async (lang) => {
      applyLockScreenNow.mockRejectedValue('{"code":"LOCK_SCREEN_OWN_PICTURE"}')
      await applyIn(lang)
      const text = MESSAGES[lang]['errors.LOCK_SCREEN_OWN_PICTURE']
      expect(await screen.findByText(text)).toBeTruthy()
      expect(screen.queryByText(MESSAGES[lang]['settings.lockscreenApplyNoTarget'])).toBeNull()
      expect(document.body.textContent).not.toContain(MESSAGES[lang]['settings.lockscreenApplyFailed'])
    },
  )

  it.each([
    [true, 'settings.lockscreenApplied'],
    [false, 'settings.lockscreenApplyNoTarget'],
  ])('answers %s with its own text', async (answer, key) => {
    applyLockScreenNow.mockResolvedValue(answer)
    await applyIn('en')
    expect(await screen.findByText(MESSAGES.en[key])).toBeTruthy()
  })

  it('shows a failure as a failure, with its cause', async () => {
    applyLockScreenNow.mockRejectedValue(
      '{"code":"LOCK_SCREEN_NOT_SET","params":{"cause":"dconf kept the old value","adviceKey":"errors.DESKTOP_ADVICE_CHECK"}}',
    )
    await applyIn('en')
    const note = await screen.findByText((content) => content.startsWith(MESSAGES.en['settings.lockscreenApplyFailed']))
    expect(note.textContent).toContain('dconf kept the old value')
  })
})
