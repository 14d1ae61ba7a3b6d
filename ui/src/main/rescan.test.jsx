// A rescanned folder group: its card, the delete question and the grid all
// take the count and the photos the rescan found, at once.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, expect, it } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { MainApp } from '../windows/MainApp.jsx'
import { defaultBootstrap } from './defaultBootstrap.js'

const flush = () => act(async () => {})

afterEach(() => {
  cleanup()
  removeFakeBridge()
})

const photo = (n) => ({
  photoId: `p${n}`,
  groupId: 'local-1',
  uploaderId: 'guest-local',
  uploadedAt: '2024-01-01T00:00:00Z',
  localOriginalPath: `/home/u/Trip/${n}.jpg`,
  localThumbnailPath: `/home/u/Trip/${n}.jpg`,
  downloadState: 'downloaded',
})
const photos = (count) => Array.from({ length: count }, (_, i) => photo(i + 1))

it('after Rescan the card, the delete question and the grid show the new count', async () => {
  let inFolder = 9
  const group = {
    groupId: 'local-1',
    groupName: 'Trip',
    emoji: '📁',
    groupType: 'local',
    localFolderPath: '/home/u/Trip',
    memberCount: 1,
    photoCount: 9,
    isOwner: true,
    isShared: false,
  }
  const bridge = installFakeBridge({
    'plugin:app|version': '1.0.3',
    load_monitor_summaries: [],
    load_all_selected_photos: [],
    load_recent_photos: () => ({ photos: photos(inFolder), totalCount: inFolder }),
    refresh_local_folder_group: () => {
      inFolder = 10
      return 10
    },
    get_bootstrap: {
      ...defaultBootstrap,
      signedIn: true,
      isGuest: true,
      deviceType: 2,
      groups: [group],
      settings: {
        ...defaultBootstrap.settings,
        language: 'en',
        enabledGroupIds: ['local-1'],
        termsAcceptedVersion: TERMS_VERSION,
        galleryLicenseAccepted: true,
        guideShown: true,
      },
    },
  })
  render(
    <LanguageProvider initialLanguage="en">
      <MainApp />
    </LanguageProvider>,
  )
  await flush()
  const meta = () => document.querySelector('.group-card__meta').textContent
  expect(meta()).toBe('9 photos · /home/u/Trip')
  const asked = bridge.calls('load_recent_photos').length

  fireEvent.click(screen.getByRole('button', { name: 'Rescan' }))
  await flush()
  expect(meta()).toBe('10 photos · /home/u/Trip')
  // The grid asks again and gets the tenth photo.
  expect(bridge.calls('load_recent_photos').length).toBeGreaterThan(asked)
  expect(bridge.calls('load_recent_photos').at(-1)).toEqual({ page: 1, pageSize: 50, selectedGroupIds: ['local-1'] })

  fireEvent.click(screen.getByRole('button', { name: 'Delete group' }))
  await flush()
  expect(document.body.textContent).toContain('Metadata for 10 photo(s)')
})
