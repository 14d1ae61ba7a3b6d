import { act, cleanup, render } from '@testing-library/react'
import { afterEach, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { MainApp } from '../windows/MainApp.jsx'
import { defaultBootstrap } from './defaultBootstrap.js'

// The top bar stands for the rest of the dashboard: each of its draws is one
// of the whole dashboard.
const draws = vi.hoisted(() => ({ topBar: 0 }))
vi.mock('./TopBar.jsx', () => ({
  TopBar: () => {
    draws.topBar += 1
    return null
  },
}))

const flush = () => act(async () => {})

afterEach(() => {
  cleanup()
  removeFakeBridge()
  vi.restoreAllMocks()
})

it("the settings panel takes the hero's height, and a new height draws the panel alone", async () => {
  let heroHeight = 240
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function box() {
    const height = this.classList.contains('hero-wrap') ? heroHeight : 0
    return { x: 0, y: 0, top: 0, left: 0, right: 0, bottom: height, width: 0, height }
  })
  installFakeBridge({
    'plugin:app|version': '1.0.3',
    load_monitor_summaries: [],
    get_bootstrap: {
      ...defaultBootstrap,
      signedIn: true,
      userName: 'kim',
      email: 'kim',
      deviceType: 1,
      settings: { ...defaultBootstrap.settings, language: 'en', termsAcceptedVersion: TERMS_VERSION, galleryLicenseAccepted: true, guideShown: true },
    },
  })
  render(
    <LanguageProvider initialLanguage="en">
      <MainApp />
    </LanguageProvider>,
  )
  await flush()
  const panel = document.querySelector('.settings-panel')
  expect(panel.style.height).toBe('240px')

  const dashboardDraws = draws.topBar
  heroHeight = 310
  act(() => window.dispatchEvent(new Event('resize')))
  await flush()
  expect(panel.style.height).toBe('310px')
  expect(draws.topBar).toBe(dashboardDraws)
})
