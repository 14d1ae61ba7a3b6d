import { act, render, renderHook, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { detectLanguage, formatMessage, isSupportedLanguage, translate } from './language.js'

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  window.history.replaceState(null, '', '/')
})

describe('translate', () => {
  it.each([
    ['ja', 'common.close', undefined, '閉じる'],
    ['fr', 'common.close', undefined, '닫기'],
    ['en', 'no.such.key', undefined, 'no.such.key'],
    ['ko', 'groups.metaLocal', { count: 3 }, '사진 3장 · {path}'],
    ['en', 'photos.rangeInfo', { start: 1, end: 50 }, 'Photos 1-50'],
    ['constructor', 'common.close', undefined, '닫기'],
    ['en', 'constructor', undefined, 'constructor'],
  ])('in %s, %s with %o', (lang, key, params, text) => {
    expect(translate(lang, key, params)).toBe(text)
  })

  it('knows the four languages only', () => {
    expect(['ko', 'en', 'ja', 'zh'].map(isSupportedLanguage)).toEqual([true, true, true, true])
    expect(['fr', 'JA', '', undefined].map(isSupportedLanguage)).toEqual([false, false, false, false])
  })
})

describe('formatMessage', () => {
  it.each([
    ['{a} and {a}', { a: 1 }, '1 and 1'],
    ['{a} {b}', { a: '{b}', b: 'x' }, 'x x'],
    ['{b} {a}', { b: '{a}', a: 'y' }, 'y y'],
    ['{a} {missing}', { a: 2, unused: 3 }, '2 {missing}'],
    ['cost {n}', { n: 1.5 }, 'cost 1.5'],
    ['[{}]', { '': 'empty name' }, '[empty name]'],
    ['{a.b} {a}', { 'a.b': 'dot', a: 'plain' }, 'dot plain'],
    ['keep {a}', { a: '$& $1 $$' }, 'keep $& $1 $$'],
    ['untouched {a}', null, 'untouched {a}'],
    ['untouched {a}', undefined, 'untouched {a}'],
  ])('%s with %o', (text, params, filled) => {
    expect(formatMessage(text, params)).toBe(filled)
  })
})

describe('detectLanguage', () => {
  const cases = [
    ['?lang=ja', 'en-US', 'ja'],
    ['?viewer=1&lang=zh', 'ko-KR', 'zh'],
    ['?lang=fr', 'ko-KR', 'ko'],
    ['?lang=JA', 'en-GB', 'en'],
    ['', 'zh-TW', 'zh'],
    ['', 'zh-CN', 'zh'],
    ['', 'ko-KR', 'ko'],
    ['', 'JA-jp', 'ja'],
    ['', 'en-GB', 'en'],
    ['', 'fr-FR', 'en'],
    ['', '', 'en'],
  ]
  it.each(cases)('address %s, browser %s: %s', (search, browser, lang) => {
    window.history.replaceState(null, '', `/index.html${search}`)
    vi.spyOn(window.navigator, 'language', 'get').mockReturnValue(browser)
    expect(detectLanguage()).toBe(lang)
  })

  it('a browser without a language gives English', () => {
    vi.spyOn(window.navigator, 'language', 'get').mockReturnValue(undefined)
    expect(detectLanguage('')).toBe('en')
  })
})

describe('the language context', () => {
  // Each case imports afresh: the module-level language starts as Korean.
  async function freshModules() {
    vi.resetModules()
    const provider = await import('./LanguageProvider.jsx')
    const current = await import('./current.js')
    return { ...provider, ...current }
  }

  it('translateCurrent speaks Korean until the first render has finished, the document its language from the start', async () => {
    const { LanguageProvider, translateCurrent } = await freshModules()
    const duringRender = []
    function Probe() {
      duringRender.push([translateCurrent('common.close'), document.documentElement.lang])
      return null
    }
    render(
      <LanguageProvider initialLanguage="en">
        <Probe />
      </LanguageProvider>,
    )
    // The document's language is set before any text is laid out.
    expect(duringRender[0]).toEqual(['닫기', 'en'])
    expect(translateCurrent('common.close')).toBe('Close')
  })

  it('starts in the detected language and setLang switches every translation at once', async () => {
    const { LanguageProvider, useLanguage, useTranslate, translateCurrent, currentLanguage } =
      await freshModules()
    expect(currentLanguage).toBe('ko')
    window.history.replaceState(null, '', '/index.html?lang=ja')
    let context
    function Label() {
      const t = useTranslate()
      context = useLanguage()
      return <span>{t('common.cancel')}</span>
    }
    render(
      <LanguageProvider>
        <Label />
      </LanguageProvider>,
    )
    expect(screen.getByText('キャンセル')).toBeTruthy()
    expect(document.documentElement.lang).toBe('ja')
    act(() => context.setLang('zh'))
    expect(screen.getByText('取消')).toBeTruthy()
    expect(translateCurrent('common.cancel')).toBe('取消')
    expect(document.documentElement.lang).toBe('zh')
    // An unsupported code is taken as it is and reads the Korean texts, which
    // the document then says it holds.
    act(() => context.setLang('fr'))
    expect(context.lang).toBe('fr')
    expect(screen.getByText('취소')).toBeTruthy()
    expect(document.documentElement.lang).toBe('ko')
  })

  it('useTranslate keeps its function while the language stays', async () => {
    const { LanguageProvider, useLanguage, useTranslate } = await freshModules()
    const wrapper = ({ children }) => <LanguageProvider initialLanguage="en">{children}</LanguageProvider>
    const { result, rerender } = renderHook(() => ({ t: useTranslate(), context: useLanguage() }), {
      wrapper,
    })
    const first = result.current.t
    rerender()
    expect(result.current.t).toBe(first)
    act(() => result.current.context.setLang('ja'))
    expect(result.current.t).not.toBe(first)
    expect(result.current.t('common.close')).toBe('閉じる')
  })

  it('without a provider reads Korean and a setLang that does nothing', async () => {
    const { useLanguage, useTranslate } = await freshModules()
    const { result } = renderHook(() => ({ t: useTranslate(), context: useLanguage() }))
    expect(result.current.context.lang).toBe('ko')
    expect(() => result.current.context.setLang('en')).not.toThrow()
    expect(result.current.t('common.close')).toBe('닫기')
  })
})
