import { act, fireEvent, render, screen } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge } from './fakeBridge.testkit.js'
import { FinalPrintPreview } from './FinalPrintPreview.jsx'
import { PrintStudio } from './PrintStudio.jsx'
import { startingConfig, withPhotoId } from './printCatalog.js'

const MARGINS = 'myrtel.print.safetyMargins.'
const QUALITY = 'myrtel.print.quality'
const stored = (key) => JSON.parse(window.localStorage.getItem(key))

// The preview as the studio holds it: mounted throughout, shown on demand.
function Host({ paperSizeId = 'kg', landscape = false, onClose, onError }) {
  const [open, setOpen] = useState(false)
  const [paper, setPaper] = useState(paperSizeId)
  const config = { ...withPhotoId(startingConfig(), 'p1'), paperSizeId: paper, landscape }
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        show
      </button>
      <button type="button" onClick={() => setPaper(paper === 'kg' ? '2l' : 'kg')}>
        switch paper
      </button>
      <FinalPrintPreview
        open={open}
        config={config}
        photoSrc="asset://localhost/p1.jpg"
        onClose={() => {
          setOpen(false)
          onClose?.()
        }}
        onError={onError}
      />
    </>
  )
}

function renderHost(props = {}) {
  const onClose = vi.fn()
  const onError = vi.fn()
  render(
    <LanguageProvider initialLanguage="en">
      <Host onClose={onClose} onError={onError} {...props} />
    </LanguageProvider>,
  )
  const show = () => fireEvent.click(screen.getByRole('button', { name: 'show' }))
  return { onClose, onError, show }
}

const dialog = () => screen.queryByRole('dialog', { name: 'Final print preview' })
const slider = (name) => screen.getByRole('slider', { name })
const sliderValues = () =>
  ['Top', 'Right', 'Bottom', 'Left'].map((name) => Number(slider(name).value))
const printButton = () => document.querySelector('.final-preview-print')
const sentConfigs = (bridge) => bridge.calls('print_photo').map(({ config }) => config)

let bridge
beforeEach(() => {
  window.localStorage.clear()
  bridge = installFakeBridge({ print_photo: () => null, print_test_pattern: () => null })
})

afterEach(() => {
  delete window.__TOVANEL_INTERNALS__
  window.localStorage.clear()
  vi.restoreAllMocks()
  vi.useRealTimers()
})

describe('FinalPrintPreview stored margins and quality', () => {
  it.each([
    ['text that is no JSON', '{top: 1'],
    ['a record without leftMm', '{"topMm":1,"rightMm":1,"bottomMm":1}'],
    ['a side that is text', '{"topMm":"1","rightMm":1,"bottomMm":1,"leftMm":1}'],
    ['JSON that is no record', '[1,1,1,1]'],
    ['null', 'null'],
  ])('loads the defaults for %s and writes them back on showing', (_, text) => {
    window.localStorage.setItem(`${MARGINS}a4`, text)
    const { show } = renderHost({ paperSizeId: 'a4' })
    // Hidden: nothing is written yet.
    expect(window.localStorage.getItem(`${MARGINS}a4`)).toBe(text)
    show()
    expect(sliderValues()).toEqual([3, 3, 3, 3])
    expect(stored(`${MARGINS}a4`)).toEqual({ topMm: 3, rightMm: 3, bottomMm: 3, leftMm: 3 })
  })

  it('uses margins stored for the paper', () => {
    window.localStorage.setItem(`${MARGINS}kg`, '{"topMm":0.5,"rightMm":6,"bottomMm":2,"leftMm":4.5,"x":1}')
    renderHost().show()
    expect(sliderValues()).toEqual([0.5, 6, 2, 4.5])
    expect(screen.getByText('4.5mm')).toBeTruthy()
  })

  it('keeps the margins of each paper under its own key', () => {
    const { show } = renderHost()
    show()
    expect(sliderValues()).toEqual([1, 5, 1, 2])
    fireEvent.change(slider('Top'), { target: { value: '4' } })
    expect(stored(`${MARGINS}kg`)).toEqual({ topMm: 4, rightMm: 5, bottomMm: 1, leftMm: 2 })
    fireEvent.click(screen.getByRole('button', { name: 'switch paper' }))
    expect(sliderValues()).toEqual([2.5, 2.5, 2.5, 3.5])
    expect(stored(`${MARGINS}2l`)).toEqual({ topMm: 2.5, rightMm: 2.5, bottomMm: 2.5, leftMm: 3.5 })
    fireEvent.change(slider('Left'), { target: { value: '6' } })
    expect(stored(`${MARGINS}kg`)).toEqual({ topMm: 4, rightMm: 5, bottomMm: 1, leftMm: 2 })
    expect(stored(`${MARGINS}2l`).leftMm).toBe(6)
    fireEvent.click(screen.getByRole('button', { name: 'switch paper' }))
    expect(sliderValues()).toEqual([4, 5, 1, 2])
  })

  it('works on its defaults when the storage throws', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied')
    })
    renderHost().show()
    expect(sliderValues()).toEqual([1, 5, 1, 2])
    expect(screen.getByRole('combobox', { name: 'Print quality' }).value).toBe('normal')
    fireEvent.change(slider('Top'), { target: { value: '3' } })
    fireEvent.change(screen.getByRole('combobox', { name: 'Print quality' }), { target: { value: 'high' } })
    expect(setItem).toHaveBeenCalled()
    await act(async () => fireEvent.click(printButton()))
    expect(sentConfigs(bridge)[0]).toMatchObject({
      printSafetyMargins: { topMm: 3, rightMm: 5, bottomMm: 1, leftMm: 2 },
      printQuality: 'high',
    })
  })

  it.each([
    ['HIGH', 'normal'],
    ['', 'normal'],
    ['draft', 'draft'],
    ['high', 'high'],
  ])('loads the stored quality %j as %s and stores it back', (text, quality) => {
    window.localStorage.setItem(QUALITY, text)
    renderHost().show()
    expect(screen.getByRole('combobox', { name: 'Print quality' }).value).toBe(quality)
    expect(window.localStorage.getItem(QUALITY)).toBe(quality)
  })

  it('sends margins of 0 as 0 and shows them as 1 mm', async () => {
    window.localStorage.setItem(`${MARGINS}kg`, '{"topMm":0,"rightMm":0,"bottomMm":0,"leftMm":7}')
    renderHost().show()
    const marker = document.querySelector('.safe-area-marker')
    expect(marker.style.top).toBe(`${(1 / 152) * 100}%`)
    expect(marker.style.right).toBe(`${(1 / 102) * 100}%`)
    expect(marker.style.left).toBe(`${(7 / 102) * 100}%`)
    await act(async () => fireEvent.click(printButton()))
    expect(sentConfigs(bridge)).toEqual([
      {
        ...withPhotoId(startingConfig(), 'p1'),
        printSafetyMargins: { topMm: 0, rightMm: 0, bottomMm: 0, leftMm: 7 },
        printQuality: 'normal',
      },
    ])
  })
})

describe('FinalPrintPreview printing', () => {
  function printing() {
    const reply = deferred()
    bridge = installFakeBridge({ print_photo: () => reply.promise })
    return reply
  }

  it('names the phase of each progress event and stays at rendering without any', async () => {
    const reply = printing()
    const { onClose, show } = renderHost()
    show()
    await act(async () => fireEvent.click(printButton()))
    const bar = () => screen.getByRole('progressbar')
    expect(bar().getAttribute('aria-label')).toBe('Rendering image…')
    expect(printButton().textContent).toBe('Rendering image…')
    await act(async () => {})
    await act(async () => bridge.emit('print-progress', { phase: 'preparing' }))
    expect(bar().getAttribute('aria-label')).toBe('Preparing printer…')
    await act(async () => bridge.emit('print-progress', { phase: 'transmitting' }))
    expect(printButton().textContent).toBe('Sending to printer…')
    await act(async () => reply.resolve(null))
    expect(onClose).toHaveBeenCalledTimes(1)
    expect(dialog()).toBeNull()
    expect(bridge.listeners.size).toBe(0)
  })

  it('stays at rendering until the reply when no event comes', async () => {
    vi.useFakeTimers()
    const reply = printing()
    renderHost().show()
    await act(async () => fireEvent.click(printButton()))
    for (const control of [printButton(), screen.getByRole('button', { name: 'Cancel' }), screen.getByRole('button', { name: 'Close' })]) {
      expect(control.disabled).toBe(true)
    }
    expect(screen.getByRole('combobox', { name: 'Print quality' }).disabled).toBe(true)
    expect(screen.getByRole('button', { name: /Measurement Pattern/ }).disabled).toBe(true)
    // However long the printer takes.
    await act(async () => vi.advanceTimersByTime(120000))
    expect(printButton().textContent).toBe('Rendering image…')
    // Escape does nothing while printing.
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(dialog()).not.toBeNull()
    await act(async () => reply.resolve(null))
    expect(dialog()).toBeNull()
  })

  it('undoes a listener whose registration completes after the print ended', async () => {
    const registration = deferred()
    bridge = installFakeBridge({ print_photo: () => null, listen: () => registration.promise })
    renderHost().show()
    await act(async () => fireEvent.click(printButton()))
    expect(dialog()).toBeNull()
    expect(bridge.calls('plugin:event|unlisten')).toEqual([])
    await act(async () => registration.resolve(41))
    expect(bridge.calls('plugin:event|unlisten')).toEqual([{ event: 'print-progress', eventId: 41 }])
    expect(bridge.listeners.size).toBe(0)
  })

  it('hears progress only while a print runs', async () => {
    bridge = installFakeBridge({ print_photo: () => Promise.reject('offline') })
    const { onError } = renderHost()
    screen.getByRole('button', { name: 'show' }).click()
    await act(async () => {})
    expect(bridge.calls('plugin:event|listen')).toEqual([])
    await act(async () => fireEvent.click(printButton()))
    await act(async () => {})
    expect(onError).toHaveBeenCalledWith('offline')
    expect(bridge.calls('plugin:event|listen')).toEqual([{ event: 'print-progress' }])
    expect(bridge.listeners.size).toBe(0)
    act(() => bridge.emit('print-progress', { phase: 'done' }))
    expect(printButton().textContent).toBe('Print')
  })

  it('prints the test pattern for the paper as it lies', async () => {
    bridge = installFakeBridge({ print_test_pattern: () => Promise.reject('no viewer') })
    const { onError } = renderHost({ paperSizeId: 'a4', landscape: true })
    screen.getByRole('button', { name: 'show' }).click()
    await act(async () => {})
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Measurement Pattern/ })))
    expect(bridge.calls('print_test_pattern')).toEqual([{ paperSizeId: 'a4', landscape: true }])
    expect(onError).toHaveBeenCalledWith('no viewer')
    expect(dialog()).not.toBeNull()
  })

  it('holds the page still while shown and closes on Escape', async () => {
    document.body.style.overflow = 'auto'
    const { onClose } = renderHost()
    screen.getByRole('button', { name: 'show' }).click()
    await act(async () => {})
    expect(document.body.style.overflow).toBe('hidden')
    expect(document.activeElement).toBe(printButton())
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(onClose).toHaveBeenCalledTimes(1)
    expect(document.body.style.overflow).toBe('auto')
    document.body.style.overflow = ''
  })
})

describe('printing from the studio', () => {
  const photos = [{ photoId: 'p1', localThumbnailPath: '/t/p1.jpg', metadata: { width: 3000, height: 4000 } }]

  function renderStudio(lang = 'en') {
    const onClose = vi.fn()
    render(
      <LanguageProvider initialLanguage={lang}>
        <PrintStudio photos={photos} initialPhotoId="p1" onClose={onClose} onExport={vi.fn()} />
      </LanguageProvider>,
    )
    return onClose
  }

  const openFinal = async () => {
    await act(async () => fireEvent.click(document.querySelector('.studio-btn--print')))
  }
  // The failure the studio shows: its dialog's title, text and button, and
  // that the engine's own alert box stayed shut.
  const shownFailure = (alert) => {
    const message = screen.queryByRole('alertdialog')
    expect(alert).not.toHaveBeenCalled()
    return message
      ? [
          message.querySelector('.msg-dialog-title').textContent,
          message.querySelector('.msg-dialog-message').textContent,
          message.querySelector('button').textContent,
        ]
      : null
  }

  it.each([
    ['a command error', '{"code":"PRINT_PHOTO_NOT_FOUND","params":{"photoId":"p1"}}', 'Print error: Photo not found: p1'],
    ['a plain text', '프린터가 없습니다', 'Print error: 프린터가 없습니다'],
    ['an unknown code', '{"code":"PRINT_NOWHERE"}', 'Print error: An unknown error occurred.'],
  ])('shows %s as text under the program name and enables the buttons again', async (_, failure, text) => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {})
    const reply = deferred()
    bridge = installFakeBridge({ viewer_display_src: () => null, print_photo: () => reply.promise })
    renderStudio()
    await openFinal()
    fireEvent.change(slider('Left'), { target: { value: '3.5' } })
    await act(async () => fireEvent.click(printButton()))
    await act(async () => reply.reject(failure))
    expect(shownFailure(alert)).toEqual(['Tovanel', text, 'Close'])
    expect(dialog()).not.toBeNull()
    expect(screen.queryByRole('progressbar')).toBeNull()
    expect(printButton().disabled).toBe(false)
    expect(printButton().textContent).toBe('Print')
    expect(slider('Left').value).toBe('3.5')
    expect(sentConfigs(bridge)[0].photoId).toBe('p1')
  })

  // The printer's failures, in the words of each language.
  it.each([
    ['en', '{"code":"PRINT_NO_DEFAULT_PRINTER"}', "Print error: No default printer is set. Make your photo printer the default in the system's printer settings."],
    ['en', '{"code":"PRINT_JOB_CREATE_FAILED","params":{"error":"server-error-busy"}}', 'Print error: The printer did not accept the print job: server-error-busy'],
    ['ko', '{"code":"PRINT_PRINTER_OPEN_FAILED","params":{"error":"Not Found"}}', '인쇄 오류: 기본 프린터를 열지 못했습니다: Not Found'],
    ['ko', '{"code":"PRINT_DATA_SEND_FAILED"}', '인쇄 오류: 인쇄 데이터를 프린터로 보내지 못했습니다.'],
    ['ja', '{"code":"PRINT_DOCUMENT_START_FAILED"}', '印刷エラー: プリンターで印刷文書を開始できませんでした。'],
    ['ja', '{"code":"PRINT_NO_DEFAULT_PRINTER"}', '印刷エラー: 既定のプリンターが設定されていません。システムのプリンター設定で写真用プリンターを既定にしてください。'],
    ['zh', '{"code":"PRINT_DOCUMENT_FINISH_FAILED"}', '打印错误：打印机无法完成打印文档。'],
    ['zh', '{"code":"PRINT_PRINTER_OPEN_FAILED","params":{"error":"Not Found"}}', '打印错误：无法打开默认打印机：Not Found'],
  ])('in %s, shows the printer failure %s in the page language', async (lang, failure, text) => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {})
    bridge = installFakeBridge({ viewer_display_src: () => null, print_photo: () => Promise.reject(failure) })
    renderStudio(lang)
    await openFinal()
    await act(async () => fireEvent.click(printButton()))
    const close = { ko: '닫기', en: 'Close', ja: '閉じる', zh: '关闭' }[lang]
    expect(shownFailure(alert)).toEqual(['Tovanel', text, close])
  })

  it('shows a failed test page the same way, and Escape closes only that message', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {})
    bridge = installFakeBridge({ viewer_display_src: () => null, print_test_pattern: () => Promise.reject('{"code":"PRINT_NO_DEFAULT_PRINTER"}') })
    const onClose = renderStudio('ja')
    await openFinal()
    await act(async () => fireEvent.click(document.querySelector('.final-preview-pattern')))
    expect(shownFailure(alert)).toEqual([
      'Tovanel',
      '印刷エラー: 既定のプリンターが設定されていません。システムのプリンター設定で写真用プリンターを既定にしてください。',
      '閉じる',
    ])
    await act(async () => fireEvent.keyDown(document.activeElement, { key: 'Escape' }))
    expect(shownFailure(alert)).toBeNull()
    expect(screen.getByRole('dialog', { name: '最終印刷プレビュー' })).toBeTruthy()
    expect(onClose).not.toHaveBeenCalled()
  })

  it('closes only the preview after a successful print, and Escape there keeps the studio', async () => {
    bridge = installFakeBridge({ viewer_display_src: () => null, print_photo: () => null })
    const onClose = renderStudio()
    const studioPrint = document.querySelector('.studio-btn--print')
    studioPrint.focus()
    await openFinal()
    expect(studioPrint.disabled).toBe(true)
    expect(document.activeElement).toBe(printButton())
    fireEvent.keyDown(printButton(), { key: 'Escape' })
    expect(dialog()).toBeNull()
    expect(onClose).not.toHaveBeenCalled()
    expect(document.activeElement).toBe(studioPrint)
    await openFinal()
    await act(async () => fireEvent.click(printButton()))
    expect(dialog()).toBeNull()
    expect(screen.getByRole('dialog', { name: 'Print Studio' })).toBeTruthy()
    expect(onClose).not.toHaveBeenCalled()
    expect(studioPrint.disabled).toBe(false)
  })
})
