import { fireEvent, render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { acceptTerms } from '../api/commands.js'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { TermsModal } from './TermsModal.jsx'
import { TERMS_TEXTS, TERMS_VERSION } from './termsTexts.js'

afterEach(() => {
  delete window.__TOVANEL_INTERNALS__
})

function showGate(lang, props) {
  render(
    <LanguageProvider initialLanguage={lang}>
      <TermsModal onDecline={() => {}} {...props} />
    </LanguageProvider>,
  )
  return {
    box: screen.getByRole('checkbox'),
    accept: screen.getByRole('button', { name: lang === 'ko' ? '동의하고 시작' : 'Agree and Continue' }),
    decline: screen.getByRole('button', { name: lang === 'ko' ? '동의하지 않음' : 'Decline' }),
  }
}

describe('TermsModal', () => {
  it('accepts only while the box is ticked', async () => {
    const user = userEvent.setup()
    const onAccept = vi.fn(() => Promise.resolve())
    const { box, accept } = showGate('en', { onAccept })
    expect(accept.disabled).toBe(true)
    await user.click(accept)
    expect(onAccept).not.toHaveBeenCalled()
    await user.click(screen.getByText('I have read and agree to the Terms of Service above.'))
    expect(box.checked).toBe(true)
    expect(accept.disabled).toBe(false)
    await user.click(box)
    expect(accept.disabled).toBe(true)
  })

  it('a double press sends accept_terms once', async () => {
    let finish
    const bridge = {
      invoke: vi.fn(() => new Promise((resolve) => (finish = resolve))),
    }
    window.__TOVANEL_INTERNALS__ = bridge
    const { box, accept, decline } = showGate('en', { onAccept: () => acceptTerms(TERMS_VERSION) })
    fireEvent.click(box)
    fireEvent.click(accept)
    fireEvent.click(accept)
    expect(bridge.invoke).toHaveBeenCalledTimes(1)
    expect(bridge.invoke).toHaveBeenCalledWith('accept_terms', { version: '2026-06-26' })
    expect(accept.disabled).toBe(true)
    expect(decline.disabled).toBe(true)
    finish({})
    await waitFor(() => expect(accept.disabled).toBe(false))
  })

  it('a failed acceptance keeps the tick and enables the buttons again', async () => {
    const user = userEvent.setup()
    let fail
    const onAccept = vi.fn(() => new Promise((_, reject) => (fail = reject)))
    const onDecline = vi.fn()
    const { box, accept, decline } = showGate('ko', { onAccept, onDecline })
    await user.click(box)
    await user.click(accept)
    expect([accept.disabled, decline.disabled]).toEqual([true, true])
    fail('{"code":"SETTINGS_SAVE_FAILED"}')
    await waitFor(() => expect(accept.disabled).toBe(false))
    expect(decline.disabled).toBe(false)
    expect(box.checked).toBe(true)
    await user.click(decline)
    expect(onDecline).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['ja', TERMS_TEXTS.ja],
    ['zh', TERMS_TEXTS.zh],
    ['fr', TERMS_TEXTS.en],
  ])('in %s shows its text', (lang, text) => {
    render(
      <LanguageProvider initialLanguage={lang}>
        <TermsModal onAccept={() => {}} onDecline={() => {}} />
      </LanguageProvider>,
    )
    expect(document.querySelector('.tos-modal-body').textContent).toBe(text)
  })

  it('neither Escape nor the backdrop closes it', async () => {
    const user = userEvent.setup()
    const onAccept = vi.fn()
    const onDecline = vi.fn()
    showGate('en', { onAccept, onDecline })
    await user.keyboard('{Escape}')
    fireEvent.click(document.querySelector('.tos-modal-backdrop'))
    expect(onAccept).not.toHaveBeenCalled()
    expect(onDecline).not.toHaveBeenCalled()
    expect(screen.getByRole('dialog', { name: 'Terms of Service' })).toBeTruthy()
  })

  it('lays out title, introduction, body, agreement and actions in order', () => {
    showGate('en', { onAccept: () => {} })
    const dialog = document.querySelector('.tos-modal-backdrop > .tos-modal-dialog')
    expect([...dialog.children].map((child) => child.className)).toEqual([
      'tos-modal-title',
      'tos-modal-intro',
      'tos-modal-body',
      'tos-modal-agree',
      'tos-modal-actions',
    ])
    const [decline, accept] = dialog.querySelectorAll('.tos-modal-actions button')
    expect(decline.className).toBe('gallery-btn gallery-btn-ghost')
    expect(accept.className).toBe('gallery-btn gallery-btn-primary')
  })
})

describe('the terms texts', () => {
  const languages = {
    ko: ['Tovanel 이용약관', '시행일: (시행일) · 최종 개정: 2026-06-26', (n) => `제${n}조 (`],
    en: ['Tovanel Terms of Service', 'Effective date: (effective date) · Last revised: 2026-06-26', (n) => `Article ${n} (`],
    ja: ['Tovanel 利用規約', '施行日: (施行日) · 最終改定: 2026-06-26', (n) => `第${n}条（`],
    zh: ['Tovanel 服务条款', '生效日期: (生效日期) · 最近修订: 2026-06-26', (n) => `第${n}条（`],
  }
  const listItems = { 2: 8, 3: 3, 6: 3, 7: 4, 8: 6, 13: 4, 21: 3 }

  it.each(Object.entries(languages))('%s: title, date line and 22 articles', (lang, [title, dateLine, heading]) => {
    const [head, articles] = [TERMS_TEXTS[lang].split('\n').slice(0, 4), TERMS_TEXTS[lang].split('\n\n').slice(2)]
    expect(head).toEqual([title, '', dateLine, ''])
    expect(articles).toHaveLength(22)
    articles.forEach((article, index) => {
      const n = index + 1
      const [headingLine, ...body] = article.split('\n')
      expect(headingLine.startsWith(heading(n)), headingLine).toBe(true)
      expect(headingLine).toMatch(/[)）]$/)
      const items = body.filter((line) => /^\d+\. /.test(line))
      if (listItems[n]) {
        expect(body.map((line) => line.slice(0, line.indexOf('. ') + 2)), `${lang} ${n}`).toEqual(
          Array.from({ length: listItems[n] }, (_, i) => `${i + 1}. `),
        )
      } else {
        expect(body, `${lang} ${n}`).toHaveLength(1)
        expect(items).toHaveLength(0)
      }
    })
    expect(TERMS_TEXTS[lang]).toContain('Tovanel')
  })

  it('the last article gives the company details, in English outside Korean', () => {
    const last = (lang) => TERMS_TEXTS[lang].split('\n').at(-1)
    expect(last('ko')).toMatch(/^상호: Tovanel · 주소: .+ · 문의: \S+@\S+ · 개인정보 문의: \S+@\S+$/)
    expect(last('en')).toMatch(/^Company: Tovanel · Address: .+ · Contact: \S+@\S+ · Privacy: \S+@\S+$/)
    expect(last('ja')).toBe(last('en'))
    expect(last('zh')).toBe(last('en'))
    expect(TERMS_VERSION).toBe('2026-06-26')
  })
})
