// The starter gallery's wizard: the folder it offers, the download button and
// what a failed download tells the user.
import { act, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { MESSAGES } from '../i18n/messages/index.js'
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { GalleryWizard } from './GalleryWizard.jsx'

const PRESETS = {
  categories: [
    { id: 'nature', emoji: '🏔', nameI18nKey: 'gallery.category.nature' },
    { id: 'space', emoji: '🌌', nameI18nKey: 'gallery.category.space' },
  ],
}
const flush = () => act(async () => {})

afterEach(removeFakeBridge)

async function openAtSelection(lang, handlers, props = {}) {
  installFakeBridge({ gallery_default_folder: 'file:///home/u/Bilder%E9', ...handlers })
  render(
    <LanguageProvider initialLanguage={lang}>
      <GalleryWizard open presets={PRESETS} {...props} />
    </LanguageProvider>,
  )
  await flush()
  fireEvent.click(screen.getByRole('button', { name: MESSAGES[lang]['gallery.step.consent.agree'] }))
  await flush()
}

describe('the gallery wizard', () => {
  it('offers the default folder as the user reads it, with the gallery folder it makes there', async () => {
    await openAtSelection('en')
    expect(document.querySelector('.gallery-folder__path').textContent).toBe('/home/u/Bilder\uFFFD')
    expect(screen.getByText(MESSAGES.en['gallery.step.select.folderHint'])).toBeTruthy()
    expect(MESSAGES.en['gallery.step.select.folderHint']).toContain('Tovanel Gallery')
  })

  it('cannot start a download of no category', async () => {
    const download = vi.fn(() => Promise.resolve({}))
    await openAtSelection('en', { download_and_register_gallery: download })
    const start = () => screen.getByRole('button', { name: /^Download \d+ categories$/ })
    expect(start().textContent).toBe('Download 0 categories')
    expect(start().disabled).toBe(true)
    fireEvent.click(start())
    await flush()
    expect(download).not.toHaveBeenCalled()
    fireEvent.click(screen.getByRole('button', { name: /Nature/ }))
    expect(start().disabled).toBe(false)
    fireEvent.click(start())
    await flush()
    expect(download).toHaveBeenCalledWith({ categoryIds: ['nature'], folderPath: 'file:///home/u/Bilder%E9' })
  })

  it.each(['ko', 'en', 'ja', 'zh'])('in %s, a download without the internet says to check the connection', async (lang) => {
    const onError = vi.fn()
    await openAtSelection(
      lang,
      {
        download_and_register_gallery: () =>
          Promise.reject('{"code":"GALLERY_SEARCH_REQUEST_FAILED","params":{"error":"Could not resolve host"}}'),
      },
      { onError },
    )
    fireEvent.click(screen.getAllByRole('button', { pressed: false })[0])
    fireEvent.click(screen.getByRole('button', { name: MESSAGES[lang]['gallery.step.select.startDownload'].replace('{count}', '1') }))
    await flush()
    const text = MESSAGES[lang]['gallery.error.downloadFailed'].replace(
      '{error}',
      MESSAGES[lang]['errors.GALLERY_SEARCH_REQUEST_FAILED'],
    )
    expect(onError).toHaveBeenCalledWith(text)
    expect(text).not.toContain('Could not resolve host')
    expect(text).not.toContain(MESSAGES[lang]['app.unknownError'])
  })
})
